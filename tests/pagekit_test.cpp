// The author's kit: the appended image and its loader, the check's lines, the verbs and
// their usage, and a damaged built program.
#include "kit/pagekit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "document/image_limits.h"
#include "kit/appended_image.h"
#include "kit/check.h"
#include "publish/publish.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

// A literal passed here goes through std::string_view, which stops at the first null byte, so test
// data made this way can't hold one.
std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Builds test data through kit::check itself, so the images have the form the kit produces. The
// helper returns a value and so can't use ASSERT: on a text with errors the test is marked failed
// but runs on with whatever image came back.
std::vector<std::uint8_t> image_of(std::string_view text) {
  auto built = kit::check(text);
  EXPECT_FALSE(built.has_errors());
  return built.image;
}

// The stream is a temporary and closes at the end of the statement, so the whole text is in the
// file before the caller's next step. Binary mode keeps the bytes as given.
void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A file that can't be opened reads as an empty string, so a missing output shows up as a failed
// comparison in the caller and not as an exception.
std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Read in one call: a built program is megabytes, too many for a byte-wise iterator.
std::vector<std::uint8_t> read_bytes(const fs::path& path) {
  // file_size throws for a missing file, which ends the calling test as failed. The buffer gets
  // its full size first because read fills existing elements and doesn't grow the vector.
  std::vector<std::uint8_t> out(fs::file_size(path));
  std::ifstream(path, std::ios::binary)
      .read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
  return out;
}

// The test puts a program together, loads it back, then damages one part at a time. The cases
// follow the loader's steps: is there a magic, does the length fit, does the checksum match, does
// the image keep its own rules.
TEST(AppendedImage, LoadsWhatWasAppendedAndNamesEveryDamage) {
  // The literal is split because a hex escape takes in as many hex digits as follow: written in
  // one piece, the E of ELF would become part of the escape.
  const auto stub = bytes(
      "\x7f"
      "ELF a stand-in for the viewer stub");
  const auto image = image_of("one\n~#1two\n");
  const auto program = kit::append_image(stub, image);
  // The three parts lie end to end with no padding. The offsets used below, from the stub's size
  // forwards and from the program's size backwards, depend on that.
  ASSERT_EQ(program.size(), stub.size() + image.size() + kit::kTrailerSize);
  const auto found = kit::load_appended_image(program);
  EXPECT_EQ(found.problem, "");
  EXPECT_EQ(std::vector<std::uint8_t>(found.image.begin(), found.image.end()), image);
  // The loader needs only the program's end.
  EXPECT_EQ(kit::load_appended_image(std::span(program).last(image.size() + 16)).problem, "");

  // append_image works out the checksum from the bytes it is given, so changing the image before
  // the call gets past the checksum test. What is left to refuse it is the check of the image's
  // own invariants.
  const auto broken_image = [&] {
    auto b = image;
    b[2] = 0;  // entry count 0, with a checksum that matches it
    return kit::append_image(stub, b);
  }();
  // Works on a copy, so each case carries one changed byte and the program itself stays whole for
  // the next one.
  const auto with = [&](std::size_t at, std::uint8_t value) {
    auto p = program;
    p[at] = value;
    return p;
  };
  // The trailer is addressed from the end of the program: the magic begins 16 bytes before it, the
  // length 8 bytes before it, and the last byte belongs to the checksum.
  const std::size_t length_at = program.size() - 8;
  struct Case {
    const char* what;
    std::vector<std::uint8_t> bytes;
    const char* problem;
  };
  // A replacement value must differ from the byte it overwrites, or the case has no damage and
  // fails. Keep this in mind when changing the stub or the document text, since the checksum's
  // last byte changes with the image.
  const Case cases[] = {
      {"the stub alone", stub, "no document image is attached to this program"},
      {"nothing", {}, "no document image is attached to this program"},
      {"magic changed", with(program.size() - 16, 'Q'), "no document image is attached"},
      {"length past the start", with(length_at + 3, 0x7F),
       "the attached document image is cut short"},
      {"an image byte changed", with(stub.size() + 7, 'X'), "damaged: checksum mismatch"},
      {"checksum changed", with(program.size() - 1, 0), "damaged: checksum mismatch"},
      {"image broken, checksum right", broken_image,
       "damaged: it breaks its invariant \"entry count of 2 or more\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto got = kit::load_appended_image(c.bytes);
    // The expected text is a part of the message, so the cases needn't repeat the words around it.
    // A refused program must also give back an empty image, so a caller can't go on with damaged
    // bytes.
    EXPECT_NE(got.problem.find(c.problem), std::string::npos) << got.problem;
    EXPECT_TRUE(got.image.empty());
  }
}

TEST(KitCheck, FindingAndSummaryLines) {
  // Findings come in document order, the warning in column 1 before the error in column 10.
  // Columns count characters, not UTF-8 bytes: the é before the euro sign takes two bytes but one
  // column, otherwise the error would be at 11.
  const auto built = kit::check("~#1 ok\n~#\xc3\xa9 euro \xe2\x82\xac\n");
  ASSERT_EQ(built.findings.size(), 2u);
  EXPECT_EQ(kit::finding_line("doc.txt", built.findings[0]),
            "doc.txt:2:1: warning: label marker for byte 0x82: no key reaches it (F1 to F9 reach "
            "labels 1 to 9, F10 reaches 0)");
  EXPECT_EQ(kit::finding_line("doc.txt", built.findings[1]),
            "doc.txt:2:10: error: character U+20AC EURO SIGN '\xe2\x82\xac' is not in code page "
            "437; write \"EUR\" instead");
  // A label byte that is not plain ASCII is shown by its value, never raw.
  EXPECT_EQ(kit::summary_line("doc.txt", built),
            "doc.txt: 20 bytes, 2 lines, 0 colour codes, 2 label markers 1 0x82; 1 error, "
            "1 warning");
  // Checks the singular and plural forms: 1 takes the singular, 0 the plural, and a missing label
  // list becomes "no label markers". The size adds up as four characters plus two bytes for the
  // line end, though the source has a single newline.
  EXPECT_EQ(kit::summary_line("a", kit::check("~07x\n")),
            "a: 6 bytes, 1 line, 1 colour code, no label markers; 0 errors, 0 warnings");
}

// Labels are listed once each, in byte order, runs by their ends: the line stays short however
// many markers the document holds.
TEST(KitCheck, SummaryListsLabelsCompactly) {
  // Three or more neighbours become a range, two stay apart: 1 2 but a-c. X comes before a because
  // its byte is lower. The bytes of 9, : and ; follow one another too, yet stay separate, since a
  // digit and punctuation don't form one run.
  const struct {
    std::string text;
    std::string says;
  } cases[] = {
      {"~#3\n~#1\n~#2\n~#5\n", "4 label markers 1-3 5"},
      {"~#1\n~#2\n~#a\n~#b\n~#c\n~#X\n", "6 label markers 1 2 X a-c"},
      {"~#9~#:~#;\n", "3 label markers 9 : ;"},  // a run is of one kind of character
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The comma before and the semicolon after pin down the whole field, so an extra label at
    // either end of the list would make the search fail.
    EXPECT_NE(kit::summary_line("d", kit::check(c.text)).find(", " + c.says + ";"),
              std::string::npos)
        << kit::summary_line("d", kit::check(c.text));
  }
  // 20000 rounds of four markers give a count of 80000, while the list still holds four distinct
  // labels. Repeats must raise the count without lengthening the line.
  std::string many;
  for (int i = 0; i < 20000; ++i) many += "~#1~#2~#3~#4\n";
  const auto line = kit::summary_line("d", kit::check(many));
  EXPECT_NE(line.find("80000 label markers 1-4;"), std::string::npos) << line.substr(0, 200);
  EXPECT_LT(line.size(), 200u);
}

// Findings past the first few are counted, not listed, unless every one is asked for.
TEST(KitCheck, ReportListsTheFirstFindingsAndCountsTheRest) {
  std::string text;
  for (int i = 0; i < 24; ++i) text += "\xe2\x82\xac\n";  // 24 errors
  for (int i = 0; i < 3; ++i) text += "a~G\n";            // then 3 warnings
  const auto built = kit::check(text);
  ASSERT_EQ(built.findings.size(), 27u);
  // With 27 findings, 20 are listed and one closing line counts the other 7. The 24 errors come
  // first, so 4 errors and 3 warnings remain.
  const auto shown = kit::report_lines("d", built.findings, kit::kShownFindings);
  ASSERT_EQ(shown.size(), 21u);
  EXPECT_EQ(shown[19], kit::finding_line("d", built.findings[19]));
  EXPECT_EQ(shown[20], "d: ... and 4 more errors (3 warnings); --all shows every one");
  // The closing line counts just what was left out: after 26 lines the one finding still unlisted
  // is the last warning, so the error count is 0. At a limit of 27 the closing line must
  // disappear.
  EXPECT_EQ(kit::report_lines("d", built.findings, 26).back(),
            "d: ... and 0 more errors (1 warning); --all shows every one");
  EXPECT_EQ(kit::report_lines("d", built.findings, 27).size(), 27u);  // nothing left to count
}

// A row of a screen as its code page 437 bytes.
std::string row_of(const console::TextScreen& screen, int row) {
  std::string text;
  for (int c = 0; c < console::kColumns; ++c) text += static_cast<char>(screen.at(row, c).ch);
  return text;
}

// pagekit run in-process, its standard output and error caught.
struct KitRun {
  // The tests expect 0, 1 or 2 from a run, so -1 can't be mistaken for a real result.
  int status = -1;
  std::string out;
  std::string err;
  // Both view callbacks count here. Which of them ran shows in the watched field, which stays
  // empty for a plain view.
  int views = 0;  // times the viewer was started
  std::vector<std::uint8_t> viewed;
  std::string watched;  // the file a watched view was given
};

// Stands in for the viewer program in builds made in-process. A build's output is compared with
// these bytes plus the image and is not run; tests that run a program use the real pagekit.
const std::vector<std::uint8_t> kStub = bytes("#!stub\n");

// The arguments start at the verb, without a program name in front. The callbacks record what they
// were given and return 0, so no terminal is needed and a view's status comes from the kit alone.
KitRun pagekit(std::vector<const char*> args) {
  KitRun run;
  char* out_text = nullptr;
  char* err_text = nullptr;
  std::size_t out_size = 0, err_size = 0;
  // open_memstream gives a FILE that writes into a growing buffer, so run_pagekit can use ordinary
  // stdio while the test reads the result from memory.
  std::FILE* out = open_memstream(&out_text, &out_size);
  std::FILE* err = open_memstream(&err_text, &err_size);
  const kit::KitTools tools{kStub,
                            [&run](std::span<const std::uint8_t> image) {
                              ++run.views;
                              // The bytes are copied because the span merely refers to the
                              // caller's image, while the record is read after run_pagekit has
                              // returned.
                              run.viewed.assign(image.begin(), image.end());
                              return 0;
                            },
                            "/opt/guide/authoring.md",
                            [&run](const std::string& file, std::vector<std::uint8_t> image) {
                              ++run.views;
                              run.watched = file;
                              run.viewed = std::move(image);
                              return 0;
                            }};
  run.status = kit::run_pagekit(args, out, err, tools);
  // The text pointers and sizes are reliable only after a flush or close, so both streams close
  // before the strings are taken. The buffers then belong to this function and must be freed.
  std::fclose(out);
  std::fclose(err);
  run.out.assign(out_text, out_size);
  run.err.assign(err_text, err_size);
  std::free(out_text);
  std::free(err_text);
  return run;
}

TEST(Pagekit, UsageErrorsAreOneLineWithStatusTwo) {
  // The test creates none of the files named here. Status 2, not the 1 of an unreadable file,
  // therefore also shows that the arguments are judged before a file is opened. The last three
  // cases use an unknown format or an option that belongs to another verb.
  const std::vector<std::vector<const char*>> cases = {
      {},
      {"frob"},
      {"--frob"},
      {"check"},
      {"view"},
      {"view", "a", "b"},
      {"build", "a"},
      {"build", "-o", "p"},
      {"build", "a", "b", "-o", "p"},
      {"build", "a", "-o"},
      {"check", "a", "-o", "p"},
      {"new"},
      {"new", "a", "b"},
      {"export"},
      {"export", "a", "--format", "pdf"},
      {"check", "a", "--format", "html"},
      {"new", "a", "--all"},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const char* a : args) shown += std::string(a) + ' ';
    SCOPED_TRACE(shown);
    const auto run = pagekit(args);
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    // This also guards the next check: with empty output, find gives npos and size() - 1 wraps
    // round to the same value, so the newline test alone would pass.
    EXPECT_TRUE(run.err.starts_with("pagekit: ")) << run.err;
    // The first newline must be the last character, which means exactly one line that is properly
    // ended.
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << run.err;
    EXPECT_NE(run.err.find("usage: pagekit new FILE | check FILE... | view FILE | build FILE -o "
                           "PROGRAM | export FILE [-o OUT]"),
              std::string::npos);
  }
  // Help that was asked for is a result, not an error: it goes to standard output with status 0.
  const auto help = pagekit({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(
      help.out.starts_with("Usage: pagekit new FILE\n"
                           "  or:  pagekit check FILE...\n"
                           "  or:  pagekit view [--watch] FILE\n"
                           "  or:  pagekit build FILE -o PROGRAM\n"
                           "  or:  pagekit export FILE [--format text|ansi|html] [-o OUT]\n"))
      << help.out;
  // The guide is named where the program around the kit says it is installed.
  EXPECT_NE(help.out.find("The author's guide: /opt/guide/authoring.md\n"), std::string::npos)
      << help.out;
  const auto version = pagekit({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_TRUE(version.out.starts_with("pagekit (")) << version.out;
}

TEST(Pagekit, CheckReportsEachFileAndFailsOnAnyError) {
  testing_support::TempDir dir;
  const auto wide = (dir.path() / "wide.txt").string();
  const auto bad = (dir.path() / "bad.txt").string();
  const auto missing = (dir.path() / "missing.txt").string();
  // The 81 letters overrun an 80-cell row by one, so the warning points at column 81. The
  // summary's 88 bytes are 81 and 3 characters plus two bytes for each of the two line ends.
  write_file(wide, std::string(81, 'w') + "\n~#1\n");
  write_file(bad, "euro \xe2\x82\xac\n");

  const auto only_wide = pagekit({"check", wide.c_str()});
  EXPECT_EQ(only_wide.status, 0);  // warnings alone pass
  EXPECT_EQ(only_wide.err, wide +
                               ":1:81: warning: the line is wider than the 80 cells a row shows; "
                               "from here on it shows only after a sideways move\n");
  EXPECT_EQ(only_wide.out, wide +
                               ": 88 bytes, 2 lines, 0 colour codes, 1 label marker 1; 0 errors, "
                               "1 warning\n");

  // Two files that can't be read stand among two that can. The run must carry on past the failures
  // and still end with 1.
  const auto all =
      pagekit({"check", wide.c_str(), missing.c_str(), bad.c_str(), dir.path().c_str()});
  EXPECT_EQ(all.status, 1);
  EXPECT_NE(all.err.find(missing + ": error: cannot read: No such file or directory\n"),
            std::string::npos)
      << all.err;
  EXPECT_NE(all.err.find(dir.path().string() + ": error: cannot read: Is a directory\n"),
            std::string::npos)
      << all.err;
  EXPECT_NE(all.err.find(bad + ":1:6: error: character U+20AC"), std::string::npos) << all.err;
  // An exact comparison: summaries come in argument order, and neither the missing file nor the
  // folder gets one.
  EXPECT_EQ(all.out, only_wide.out + bad +
                         ": 8 bytes, 1 line, 0 colour codes, no label markers; 1 error, 0 "
                         "warnings\n");

  // A file too large for any image is refused before it fills memory.
  const auto huge = (dir.path() / "huge.txt").string();
  // One byte more than four times kMaxWideText. No summary may follow on standard output, since
  // the text is never checked.
  write_file(huge, std::string(4 * document::kMaxWideText + 1, 'x'));
  const auto too_large = pagekit({"check", huge.c_str()});
  EXPECT_EQ(too_large.status, 1);
  EXPECT_EQ(too_large.err, huge +
                               ": error: the file is over 16777216 bytes; no document that "
                               "large fits the image\n");
  EXPECT_EQ(too_large.out, "");

  // "-" reads standard input and names it so.
  const auto out = (dir.path() / "out").string();
  const auto err = (dir.path() / "err").string();
  // This case runs the real program through the shell, because run_pagekit is handed output
  // streams but no input stream.
  const int status = std::system(
      (std::string(PAGEKIT_PATH) + " check - < " + bad + " > " + out + " 2> " + err).c_str());
  // std::system returns a wait status, not an exit code. WEXITSTATUS means something only once
  // WIFEXITED has confirmed a normal exit.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_text(out),
            "-: 8 bytes, 1 line, 0 colour codes, no label markers; 1 error, 0 warnings\n");
  EXPECT_TRUE(read_text(err).starts_with("-:1:6: error: character U+20AC")) << read_text(err);
}

// A text in a script code page 437 lacks gives a report one can read, and --all every line.
TEST(Pagekit, ForeignTextGivesAShortReport) {
  testing_support::TempDir dir;
  const auto greek = (dir.path() / "greek.txt").string();
  std::string text;
  for (int i = 0; i < 300; ++i)
    text += "\xce\xba\xce\xb1\xce\xbb\xce\xb7\xce\xbc\xce\xad\xcf\x81\xce\xb1\n";
  write_file(greek, text);  // kalimera in Greek: six letters a line that code page 437 lacks
  const auto run = pagekit({"check", greek.c_str()});
  EXPECT_EQ(run.status, 1);
  const auto lines = std::count(run.err.begin(), run.err.end(), '\n');
  // 300 lines with six missing letters make 1800 errors: 20 are listed, and one closing line
  // counts the other 1780. The alpha, twice in the word, is in the code page and isn't counted;
  // with --all the closing line goes away and 1800 lines remain.
  EXPECT_EQ(lines, 21) << run.err;
  EXPECT_NE(
      run.err.find(greek + ": ... and 1780 more errors (0 warnings); --all shows every one\n"),
      std::string::npos)
      << run.err;
  EXPECT_NE(run.out.find("; 1800 errors, 0 warnings\n"), std::string::npos) << run.out;
  const auto all = pagekit({"check", "--all", greek.c_str()});
  EXPECT_EQ(std::count(all.err.begin(), all.err.end(), '\n'), 1800);
}

// The check reports the labels the keys reach, by the one grammar the viewer reads.
TEST(Pagekit, CheckAgreesWithTheLabelJumpOnMarkers) {
  const auto run = pagekit({"check", TEST_SOURCE_DIR "/fixtures/marker_grammar.txt"});
  // The fixture gives warnings only, and these don't fail a check. The tilde still counts among
  // the label markers in the summary, although no key reaches it.
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.err.find(":2:1: warning: label marker for '~': no key reaches it"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find(":4:37: warning: label marker '~#' has no label character"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.err.find("'1'"), std::string::npos) << run.err;  // no marker for F1 at all
  EXPECT_NE(run.out.find(", 2 label markers 2 ~;"), std::string::npos) << run.out;
}

TEST(Pagekit, ASummaryThatCannotBeWrittenFailsTheCheck) {
  testing_support::TempDir dir;
  const auto good = (dir.path() / "good.txt").string();
  write_file(good, "fine\n");
  // Opening /dev/full succeeds, but writing to it fails for lack of space. That gives a real write
  // error without filling a disk.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  char* err_text = nullptr;
  std::size_t err_size = 0;
  std::FILE* err = open_memstream(&err_text, &err_size);
  const char* const args[] = {"check", good.c_str()};
  // The view callbacks can be null because check doesn't start a viewer. Standard output is
  // buffered and a short summary may fail only when flushed, so run_pagekit has to flush and look
  // for errors before it returns; the message is expected in err, not from the fclose below.
  const int status = kit::run_pagekit(args, full, err, {kStub, nullptr, "", nullptr});
  std::fclose(full);
  std::fclose(err);
  const std::string message(err_text, err_size);
  std::free(err_text);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(message, "pagekit: write error: No space left on device\n");
}

TEST(Pagekit, BuildWritesOneExecutableOrNothing) {
  testing_support::TempDir dir;
  const auto good = (dir.path() / "good.txt").string();
  const auto bad = (dir.path() / "bad.txt").string();
  const auto program = (dir.path() / "show").string();
  write_file(good, "first\n~#1second ~\n");
  write_file(bad, "fine\nnot \xe2\x97\x99 fine\n");

  const auto refused = pagekit({"build", bad.c_str(), "-o", program.c_str()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(bad + ":2:5: error: character U+25D9"), std::string::npos);
  // Two entries are the two source texts. Counting the folder's entries finds a leftover under
  // whatever name it was written.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2)
      << "no program and no temporary file";

  // Here the option stands before the document, in the refused build after it: both orders are
  // accepted. The stray tilde in column 11 is a warning and doesn't stop the build.
  const auto built = pagekit({"build", "-o", program.c_str(), good.c_str()});
  EXPECT_EQ(built.status, 0) << built.err;
  EXPECT_NE(built.err.find(good + ":2:11: warning: '~' starts no markup"), std::string::npos);
  const auto written = read_bytes(program);
  // Ties the verb to the library: the file must be byte for byte what append_image makes from the
  // same stub and text.
  EXPECT_EQ(written, kit::append_image(kStub, image_of("first\n~#1second ~\n")));
  struct stat st {};
  ASSERT_EQ(stat(program.c_str(), &st), 0);
  EXPECT_TRUE(st.st_mode & S_IXUSR);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);

  // With the same path for document and program, the build must stop before writing, or the
  // author's text would be lost. The text is read back to prove it is still there.
  const auto over_source = pagekit({"build", good.c_str(), "-o", good.c_str()});
  EXPECT_EQ(over_source.status, 1);
  EXPECT_EQ(over_source.err, good + ": error: the program would overwrite its own document\n");
  EXPECT_EQ(read_text(good), "first\n~#1second ~\n");

  const auto unwritable =
      pagekit({"build", good.c_str(), "-o", (dir.path() / "no/such/folder").c_str()});
  EXPECT_EQ(unwritable.status, 1);
  EXPECT_NE(unwritable.err.find("error: cannot write: No such file or directory"),
            std::string::npos)
      << unwritable.err;
}

// Only a regular file is replaced: what else stands at the name is refused and left as it was.
TEST(Pagekit, BuildRefusesToReplaceAnythingButARegularFile) {
  testing_support::TempDir dir;
  const auto good = (dir.path() / "good.txt").string();
  write_file(good, "text\n");
  const auto fifo = (dir.path() / "fifo").string();
  const auto folder = (dir.path() / "folder").string();
  const auto link = (dir.path() / "link").string();
  // Opening a FIFO for writing normally waits for a reader, and there is none here. A build that
  // opened its target before looking at its type would hang instead of failing.
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_TRUE(fs::create_directory(folder));
  fs::create_symlink("/dev/null", link);
  const struct {
    std::string name;
    std::string kind;
    mode_t type;
  } cases[] = {
      {fifo, "a FIFO", S_IFIFO},
      {folder, "a directory", S_IFDIR},
      {"/dev/null", "a character device", S_IFCHR},
      {link, "a character device", S_IFCHR},  // a link counts as what it names
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto run = pagekit({"build", good.c_str(), "-o", c.name.c_str()});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, c.name + ": error: cannot write: it is " + c.kind +
                           ", not a regular file; nothing was replaced\n");
    struct stat st {};
    // stat follows links, so for the link this reports the device it names. That is why the link
    // itself is checked separately after the loop.
    ASSERT_EQ(stat(c.name.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & S_IFMT, c.type);
  }
  EXPECT_TRUE(fs::is_symlink(link));
  // Nothing but what the test made: no temporary file left behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 4);
}

TEST(Pagekit, ViewShowsOnlyADocumentWithoutErrors) {
  testing_support::TempDir dir;
  const auto good = (dir.path() / "good.txt").string();
  const auto bad = (dir.path() / "bad.txt").string();
  write_file(good, "shown\n");
  write_file(bad, "bell\x07here\n");
  const auto refused = pagekit({"view", bad.c_str()});
  EXPECT_EQ(refused.status, 1);
  // The viewer must not start at all when the document has an error; a status of 1 alone wouldn't
  // show that.
  EXPECT_EQ(refused.views, 0);
  EXPECT_EQ(refused.err,
            bad + ":1:5: error: character U+0007 (a control character) is not in code page 437\n");
  const auto shown = pagekit({"view", good.c_str()});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.views, 1);
  EXPECT_EQ(shown.viewed, image_of("shown\n"));
  // An empty name shows that a plain view went through the first callback and not the watching
  // one.
  EXPECT_EQ(shown.watched, "");
  // --watch hands the file on with its first image; it refuses what it cannot watch.
  const auto watched = pagekit({"view", "--watch", good.c_str()});
  EXPECT_EQ(watched.status, 0);
  EXPECT_EQ(watched.watched, good);
  EXPECT_EQ(watched.viewed, image_of("shown\n"));
  EXPECT_EQ(pagekit({"view", "--watch", bad.c_str()}).views, 0);
  // Standard input has no file that could change, so watching it is a usage error with status 2,
  // as is --watch with another verb. A document with errors is different: it is refused like any
  // other view.
  EXPECT_EQ(pagekit({"view", "--watch", "-"}).status, 2);
  EXPECT_EQ(pagekit({"check", "--watch", good.c_str()}).status, 2);
}

// The starter passes the check without a finding, and its menu's keys reach its sections.
TEST(Pagekit, NewWritesAStarterThatPassesTheCheckAndNeverOverwrites) {
  testing_support::TempDir dir;
  const auto file = (dir.path() / "start.txt").string();
  const auto made = pagekit({"new", file.c_str()});
  ASSERT_EQ(made.status, 0) << made.err;
  const auto checked = pagekit({"check", file.c_str()});
  EXPECT_EQ(checked.status, 0);
  EXPECT_EQ(checked.err, "");
  EXPECT_NE(checked.out.find("3 label markers 1-3; 0 errors, 0 warnings"), std::string::npos)
      << checked.out;

  // Runs the viewer's engine on the freshly written starter, so the menu's promises are tested by
  // pressing its keys and not just by reading its text.
  testing_support::Engine e(image_of(read_text(file)));
  const auto screens = e.snapshots(
      {testing_support::keys::f(1), testing_support::keys::f(2), testing_support::keys::f(3)});
  // The first snapshot is the screen before any key, so screens[k] is the one after F1 to F3 for k
  // from 1 to 3.
  ASSERT_EQ(screens.size(), 4u);
  EXPECT_NE(row_of(screens[0].screen, 4).find("Press the key of a section"), std::string::npos);
  const char* const headings[] = {"What the viewer shows", "Colours", "Labels and tildes"};
  for (int k = 1; k <= 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(screens[k].view.offset, 0);
    EXPECT_GT(screens[k].view.top_line, 22);  // off the menu's screen
    EXPECT_NE(row_of(screens[k].screen, 2).find(headings[k - 1]), std::string::npos);
    EXPECT_EQ(screens[k].screen.at(2, 0).attr, 0x1F);  // the banner's colour at work
  }
  // The escaped tildes show as tildes.
  EXPECT_NE(std::string(publish::as_text(document::Image(image_of(read_text(file))), true))
                .find("~~ gives ~."),
            std::string::npos);

  // Different text replaces the starter, so a second run that wrote the file again would be
  // noticed; with the starter still in place the two would look alike.
  write_file(file, "mine\n");
  const auto refused = pagekit({"new", file.c_str()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err, file + ": error: it exists already; pagekit new writes only a new file\n");
  EXPECT_EQ(read_text(file), "mine\n");
}

TEST(Pagekit, ExportWritesWhatAReaderSees) {
  testing_support::TempDir dir;
  const auto doc = (dir.path() / "guide.txt").string();
  const std::string text = "~07\n~1FBlue~07 plain \xe2\x95\x94\n~#1Section\n";
  write_file(doc, text);
  const auto image_bytes = image_of(text);
  const document::Image image(image_bytes);

  const auto plain = pagekit({"export", doc.c_str()});
  EXPECT_EQ(plain.status, 0) << plain.err;
  // The first line holds just a colour code and leaves an empty line behind, so line numbers are
  // kept. Colour codes and the label marker vanish, and the box character comes back as the same
  // UTF-8 bytes it went in with.
  EXPECT_EQ(plain.out, "\nBlue plain \xe2\x95\x94\nSection\n");
  const auto ansi = pagekit({"export", "--format", "ansi", doc.c_str()});
  EXPECT_EQ(ansi.out, publish::as_ansi(image, true));
  const auto page = (dir.path() / "guide.html").string();
  const auto html = pagekit({"export", doc.c_str(), "--format", "html", "-o", page.c_str()});
  EXPECT_EQ(html.status, 0) << html.err;
  EXPECT_EQ(html.out, "");
  // The title passed for the page is the document's file name without folder and extension. With
  // -o the page goes to the file and standard output stays empty.
  EXPECT_EQ(read_text(page), publish::as_html(image, "guide"));

  // A document with errors exports nothing.
  write_file(doc, "\xe2\x82\xac\n");
  const auto refused = pagekit({"export", doc.c_str(), "-o", (dir.path() / "x.txt").c_str()});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find(":1:1: error: character U+20AC"), std::string::npos);
  // The refusal must come before the output is opened, or an empty file would be left behind.
  EXPECT_FALSE(fs::exists(dir.path() / "x.txt"));
}

// Installed, --help names the guide where the installation put it, beside pagekit's bin/.
TEST(Pagekit, HelpNamesTheInstalledGuide) {
  testing_support::TempDir dir;
  const fs::path prefix = dir.path() / "usr";
  const fs::path guide = prefix / "share/doc/lanternfish-page-reader/authoring.md";
  fs::create_directories(prefix / "bin");
  fs::create_directories(guide.parent_path());
  write_file(guide, "# Writing documents\n");
  // The program is copied and run from the new prefix, so the path in its help has to come from
  // where it is running: from bin up to the prefix, then down into share/doc.
  fs::copy_file(PAGEKIT_PATH, prefix / "bin/pagekit");
  const auto out = (dir.path() / "help").string();
  ASSERT_EQ(std::system(((prefix / "bin/pagekit").string() + " --help > " + out).c_str()), 0);
  EXPECT_NE(read_text(out).find("The author's guide: " + guide.string() + "\n"), std::string::npos)
      << read_text(out);
}

// A built program whose appended image was damaged says so and ends with status 1.
TEST(Pagekit, DamagedBuiltProgramSaysSo) {
  testing_support::TempDir dir;
  const auto source = (dir.path() / "doc.txt").string();
  const auto program = (dir.path() / "doc").string();
  write_file(source, "some text\n");
  ASSERT_EQ(
      std::system((std::string(PAGEKIT_PATH) + " build " + source + " -o " + program).c_str()), 0);
  auto bytes = read_bytes(program);
  // The offset skips the trailer and then goes four bytes back into the image. Flipping a bit
  // changes the byte whatever its value was, so the damage doesn't depend on the text.
  bytes[bytes.size() - kit::kTrailerSize - 4] ^= 0x20;  // a byte of the text
  // Writing over the existing file keeps its permission bits, so the damaged program can still be
  // executed.
  std::ofstream(program, std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  const auto err = (dir.path() / "err").string();
  const int status = std::system((program + " 2> " + err).c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The message names the program by its file name, without the folder, and tells the user how to
  // get a working one. The comparison is exact, so nothing else may appear on standard error.
  EXPECT_EQ(read_text(err),
            "doc: the attached document image is damaged: checksum mismatch; build it again with "
            "pagekit build\n");
}

}  // namespace
