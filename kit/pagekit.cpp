// The pagekit verbs: reading the files, printing findings and summaries, and the usage.
#include "kit/pagekit.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "document/image.h"
#include "kit/appended_image.h"
#include "kit/check.h"
#include "kit/document_file.h"
#include "kit/program_file.h"
#include "kit/starter.h"
#include "publish/publish.h"
#include "web/page_stub.h"
#include "web/page_template.h"

namespace kit {
namespace {

// Runs the pagekit command line, from its arguments to an exit status. run_pagekit parses them,
// refuses options that do not belong to the verb, packs the rest into a Request and a Context, and
// hands both to one run_ function. view, build and export get their image through checked_image,
// so a document with errors goes no further in any of them. Findings and error messages go to
// `err` and results to `out`, which is flushed and tested once after the verb returns.
std::string help_text(const std::string& guide) {
  return R"(Writes, checks, shows, builds and exports documents for the viewer: UTF-8 texts
in its markup of colour codes, label markers and escaped tildes.

Verbs:
  new FILE        write a starter document to FILE (never over an existing one):
                  a menu and three sections that F1 to F3 reach
  check FILE...   report errors and warnings as FILE:LINE:COLUMN: on standard
                  error, at most )" +
         std::to_string(kShownFindings) + R"( per file, and a summary of each file on
                  standard output; status 1 when any file has an error
  view [--watch] FILE
                  show the document in the viewer now, with all its keys; a
                  document with errors is refused with the check's messages;
                  with --watch, shown again whenever FILE changes, and a change
                  that fails the check is named on the status row
  build FILE -o PROGRAM
                  write PROGRAM, one executable that shows the document and
                  needs nothing else; a document with errors builds nothing
  build --web FILE -o PAGE.html
                  write PAGE.html, one web page that runs the viewer over the
                  document in a browser, from file:// with no server
  export FILE [--format text|ansi|html] [-o OUT]
                  write the document as a reader sees it: UTF-8 text (the
                  default), text with ANSI colours for less -R, or a web page;
                  to standard output unless -o names a file
A FILE of "-" is standard input.

Options:
  -o FILE         the program build writes, or the file export writes
  --format KIND   export as text, ansi or html
  --web           build a web page in place of a program
  --watch         with view: show the document again whenever its file changes
  --all           report every finding, not only the first )" +
         std::to_string(kShownFindings) + R"(
  --help          show this help and exit
  --version       show the version and exit

The author's guide: )" +
         guide + R"(
See also the manual page pagekit(1).
)";
}

// --help shows each form on a line; a usage error names all of them on its one line.
constexpr std::string_view kSynopsis =
    "new FILE\ncheck FILE...\nview [--watch] FILE\nbuild FILE -o PROGRAM\n"
    "export FILE [--format text|ansi|html] [-o OUT]\n--help | --version";
constexpr std::string_view kErrorSynopsis =
    "new FILE | check FILE... | view FILE | build FILE -o PROGRAM | export FILE [-o OUT]";
constexpr cli::OptionRule kOptions[] = {
    {"-o", true}, {"--format", true}, {"--all", false}, {"--web", false}, {"--watch", false}};

// What the verbs share of the command line.
struct Request {
  // A view into the parsed line's operands, so a Request must not outlive the line that
  // run_pagekit holds.
  std::span<const std::string> files;
  std::optional<std::string> output;  // -o
  std::optional<std::string> format;  // --format
  bool all_findings = false;          // --all
  bool web = false;                   // --web
  bool watch = false;                 // --watch
};

// Holds references to the caller's tools and to a text local to run_pagekit, so it is good only
// for the length of that call.
struct Context {
  std::FILE* out;
  std::FILE* err;
  const KitTools& tools;
  const cli::ProgramText& errors;  // the usage a mistake names
};

int usage(const Context& c, std::string_view problem) {
  return cli::usage_error(c.errors, problem, c.err);
}

void print_findings(std::string_view file, const document::BuiltDocument& built, bool all,
                    std::FILE* err) {
  const std::string name = cli::printable(file);
  // Asking for as many lines as there are findings also keeps report_lines from adding its closing
  // count.
  const auto shown = all ? built.findings.size() : kShownFindings;
  for (const auto& line : report_lines(name, built.findings, shown)) {
    std::fprintf(err, "%s\n", line.c_str());
  }
}

// Goes through every file even after one fails. The status starts at 0 and is only ever raised to
// 1, so a clean last file cannot hide an unreadable or faulty earlier one.
int run_check(const Request& r, const Context& c) {
  if (r.files.empty()) return usage(c, "check needs a FILE");
  int status = 0;
  for (const auto& file : r.files) {
    const auto text = read_document(file, c.err);
    if (!text) {
      status = 1;
      continue;
    }
    const auto built = check(*text);
    print_findings(file, built, r.all_findings, c.err);
    std::fprintf(c.out, "%s\n", summary_line(cli::printable(file), built).c_str());
    if (built.has_errors()) status = 1;
  }
  return status;
}

// The image of a document without errors; its findings printed when `all_findings` or when
// it has errors.
std::optional<std::vector<std::uint8_t>> checked_image(std::string_view file, bool all_findings,
                                                       const Request& r, std::FILE* err) {
  const auto text = read_document(file, err);
  if (!text) return std::nullopt;
  auto built = check(*text);
  // The two flags differ. The parameter decides whether the findings of a document without errors
  // are printed at all; r.all_findings decides whether the list is cut at kShownFindings. build
  // passes true and so shows warnings, while view and export stay silent about them.
  if (all_findings || built.has_errors()) print_findings(file, built, r.all_findings, err);
  if (built.has_errors()) return std::nullopt;
  // Reached only without errors, the one case in which the builder gives an image.
  return std::move(built.image);
}

int run_view(const Request& r, const Context& c) {
  if (r.files.size() != 1) return usage(c, "view needs one FILE");
  // The viewer paints over the whole terminal, so only errors are worth printing first.
  if (r.watch && r.files[0] == "-") {
    // Refused before checked_image reads anything, since standard input is no named file that
    // could be watched and read again.
    return usage(c, "view --watch needs a FILE, not standard input");
  }
  const auto image = checked_image(r.files[0], false, r, c.err);
  if (!image) return 1;
  // The watching viewer gets the path as well as the image, which has already passed the check, so
  // a document that is faulty from the start never opens it.
  if (r.watch) return c.tools.view_watched(r.files[0], *image);
  return c.tools.view(*image);
}

// build --web: the web stub pagekit carries, with the page's title and the image put in.
int write_web_page(const std::string& path, std::span<const std::uint8_t> image, const Context& c) {
  // The stub comes as bytes while page_html takes text, so the call below views the same memory as
  // characters.
  const auto stub = web::page_stub();
  const auto page =
      web::page_html(std::string_view(reinterpret_cast<const char*>(stub.data()), stub.size()),
                     web::page_title_for(path), image);
  if (!page) {
    std::fprintf(c.err,
                 "pagekit: error: this pagekit was built without the web page "
                 "(emscripten was not installed), so build --web cannot make one\n");
    return 1;
  }
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(page->data()), page->size());
  // write_whole_file answers with the reason for a failure, and an empty string means that the
  // page was written.
  if (const auto problem = write_whole_file(path, bytes, 0666); !problem.empty()) {
    std::fprintf(c.err, "%s: error: cannot write: %s\n", cli::printable(path).c_str(),
                 problem.c_str());
    return 1;
  }
  return 0;
}

int run_build(const Request& r, const Context& c) {
  if (r.files.size() != 1) return usage(c, "build needs one FILE");
  // An empty name given to -o is refused like a missing one, before the document is read.
  if (!r.output || r.output->empty()) return usage(c, "build needs -o PROGRAM");
  const std::string& program = *r.output;
  std::error_code ignored;
  // Compares the files themselves and not the spelling of their paths, so "a.txt" and "./a.txt"
  // count as one, as does a link to the source. With an error code passed in, a PROGRAM that does
  // not exist yet gives false instead of throwing, and the build goes on.
  if (r.files[0] != "-" && std::filesystem::equivalent(r.files[0], program, ignored)) {
    // Writing the program over its own source would lose the author's text.
    std::fprintf(c.err, "%s: error: the program would overwrite its own document\n",
                 cli::printable(program).c_str());
    return 1;
  }
  const auto image = checked_image(r.files[0], true, r, c.err);
  if (!image) return 1;  // nothing is written: a document with errors builds nothing
  // The branch comes after the check, so a web page and a program are refused for the same errors.
  if (r.web) return write_web_page(program, *image, c);
  // The program is put together in memory first; write_program gets all of its bytes at once.
  const auto bytes = append_image(c.tools.viewer_stub, *image);
  if (const auto problem = write_program(program, bytes); !problem.empty()) {
    std::fprintf(c.err, "%s: error: cannot write: %s\n", cli::printable(program).c_str(),
                 problem.c_str());
    return 1;
  }
  return 0;
}

int run_export(const Request& r, const Context& c) {
  if (r.files.size() != 1) return usage(c, "export needs one FILE");
  const std::string format = r.format.value_or("text");
  // Tested before the document is read, so a mistyped format is reported without waiting for
  // standard input. The choice of publisher below relies on it, taking whatever is neither text
  // nor ansi as html.
  if (format != "text" && format != "ansi" && format != "html") {
    return usage(c, "--format takes text, ansi or html, not '" + cli::printable(format) + "'");
  }
  const std::string& file = r.files[0];
  // A missing -o and "-o -" mean the same from here on.
  const std::string output = r.output.value_or("-");
  std::error_code ignored;
  // The same guard as in run_build, passed over when either side is a standard stream, because "-"
  // is then no path. An output that does not exist yet compares as false.
  if (file != "-" && output != "-" && std::filesystem::equivalent(file, output, ignored)) {
    std::fprintf(c.err, "%s: error: the export would overwrite its own document\n",
                 cli::printable(output).c_str());
    return 1;
  }
  const auto bytes = checked_image(file, false, r, c.err);
  if (!bytes) return 1;
  const document::Image image(*bytes);
  // The title is the file name without folder or last extension: "notes/guide.txt" gives "guide".
  // Only the html form uses it.
  const std::string title =
      file == "-" ? std::string("document") : std::filesystem::path(file).stem().string();
  const std::string page = format == "text"   ? publish::as_text(image, true)
                           : format == "ansi" ? publish::as_ansi(image, true)
                                              : publish::as_html(image, title);
  if (output == "-") {
    std::fwrite(page.data(), 1, page.size(), c.out);  // its errors are caught at the end
    return 0;
  }
  const std::span<const std::uint8_t> page_bytes(reinterpret_cast<const std::uint8_t*>(page.data()),
                                                 page.size());
  // As in write_web_page, an empty string means success.
  if (const auto problem = write_whole_file(output, page_bytes, 0666); !problem.empty()) {
    std::fprintf(c.err, "%s: error: cannot write: %s\n", cli::printable(output).c_str(),
                 problem.c_str());
    return 1;
  }
  return 0;
}

// Unlike the other verbs that take one FILE, this one writes to it, so "-" stands for standard
// output here.
int run_new(const Request& r, const Context& c) {
  if (r.files.size() != 1) return usage(c, "new needs one FILE");
  const std::string& file = r.files[0];
  const std::string_view text = starter_document();
  if (file == "-") {
    std::fwrite(text.data(), 1, text.size(), c.out);
    return 0;
  }
  // O_EXCL: an author's existing text is never replaced, whatever else happens meanwhile.
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Saved at once, since the calls that build the message may change errno.
    const int error = errno;
    std::fprintf(c.err, "%s: error: %s\n", cli::printable(file).c_str(),
                 error == EEXIST ? "it exists already; pagekit new writes only a new file"
                                 : (std::string("cannot write: ") + std::strerror(error)).c_str());
    return 1;
  }
  int error = 0;
  // write may take fewer bytes than it was given, so `done` moves on by what was taken and the
  // rest is offered again. An interrupted call took nothing and is simply repeated.
  for (std::size_t done = 0; done < text.size() && error == 0;) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n > 0) done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close, so its result counts too, but it does
  // not replace an earlier error.
  if (close(fd) != 0 && error == 0) error = errno;
  // A half-written starter is removed, or the next try would stop at "it exists already".
  if (error != 0) {
    unlink(file.c_str());  // the file is ours: O_EXCL made it
    std::fprintf(c.err, "%s: error: cannot write: %s\n", cli::printable(file).c_str(),
                 std::strerror(error));
    return 1;
  }
  return 0;
}

}  // namespace

int run_pagekit(std::span<const char* const> args, std::FILE* out, std::FILE* err,
                const KitTools& tools) {
  // One help text serves both answers below, which differ only in their synopsis.
  const std::string help = help_text(tools.guide.empty() ? "docs/authoring.md" : tools.guide);
  const cli::ProgramText help_answer{"pagekit", kSynopsis, help};
  const cli::ProgramText error_answer{"pagekit", kErrorSynopsis, help};
  const Context c{out, err, tools, error_answer};
  const auto line = cli::parse_command_line(args, kOptions);
  // A mistake the parser found names every form, as the verbs' own mistakes do.
  const auto& text = line.ask == cli::CommandLine::Ask::kUsageError ? error_answer : help_answer;
  // A negative status means that the line asked for nothing the parser answers itself, such as
  // help or the version, and the verb is still to run.
  if (const int status = cli::answer_command_line(line, text, out, err); status >= 0) {
    return status;
  }
  if (line.operands.empty()) {
    return usage(c, "a verb is needed: new, check, view, build or export");
  }
  const std::string& verb = line.operands.front();
  // Keeps an option that was not given apart from one given an empty value; run_build tests for
  // both.
  const auto value = [&](const char* name) -> std::optional<std::string> {
    const auto it = line.values.find(name);
    return it == line.values.end() ? std::nullopt : std::optional(it->second);
  };
  // The values fill Request by position, so their order must follow its fields. The last three are
  // all bool, and swapping two of them would still compile. subspan(1) drops the verb, which the
  // test above has shown to be there.
  const Request r{std::span(line.operands).subspan(1),
                  value("-o"),
                  value("--format"),
                  line.values.contains("--all"),
                  line.values.contains("--web"),
                  line.values.contains("--watch")};
  // Misplaced options are refused before a verb runs, so nothing has been read or written by then.
  // These tests come ahead of the verb's own, so an unknown verb given with -o is told about the
  // option first.
  if (r.output && verb != "build" && verb != "export") {
    return usage(c, "option '-o' is for build and export only");
  }
  if (r.format && verb != "export") return usage(c, "option '--format' is for export only");
  if (r.watch && verb != "view") return usage(c, "option '--watch' is for view only");
  if (r.web && verb != "build") return usage(c, "option '--web' is for build only");
  if (r.all_findings && verb != "check" && verb != "view" && verb != "build" && verb != "export") {
    return usage(c, "option '--all' is for the verbs that check a document");
  }
  int status = 0;
  if (verb == "new") {
    status = run_new(r, c);
  } else if (verb == "check") {
    status = run_check(r, c);
  } else if (verb == "view") {
    status = run_view(r, c);
  } else if (verb == "build") {
    status = run_build(r, c);
  } else if (verb == "export") {
    status = run_export(r, c);
  } else {
    return usage(c, "unknown verb '" + cli::printable(verb) + "'");
  }
  // Output lost to a full disk or a closed pipe is a failure, never a silent success.
  errno = 0;
  // The flush brings out errors still waiting in the buffer, and ferror remembers those of earlier
  // writes. When only ferror reports one, errno may still be 0, and the message then gives no
  // reason. Either way 1 replaces the verb's own status.
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    std::fprintf(err, "pagekit: write error%s%s\n", errno != 0 ? ": " : "",
                 errno != 0 ? std::strerror(errno) : "");
    return 1;
  }
  return status;
}

}  // namespace kit
