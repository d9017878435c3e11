// Large documents: the kit's wide image from check to appended program to the engine's End, go
// to line and find (through its search index), the loader's refusals of damaged wide programs,
// and the limits the kit and the programs' generator each keep.
#include "support/large_document.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "document/image.h"
#include "document/image_builder.h"
#include "kit/appended_image.h"
#include "kit/check.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "support/temp_dir.h"
#include "viewer/screen_layout.h"

namespace {

using document::Layout;
using testing_support::Engine;
using testing_support::Keys;
using testing_support::operator+;
namespace keys = testing_support::keys;

constexpr int kLines = document::kMaxLines;
const std::vector<std::uint8_t> kStub = {0x7F, 'E', 'L', 'F', 's', 't', 'u', 'b'};

std::vector<std::uint8_t> checked_image(const std::string& text) {
  const auto built = kit::check(text);
  EXPECT_FALSE(built.has_errors());
  return built.image;
}

std::string row_text(const Engine::Snapshot& shot, int row) {
  std::string out;
  for (int c = 0; c < console::kColumns; ++c) out += static_cast<char>(shot.screen.at(row, c).ch);
  return out;
}

// The 9,999-line document as pagekit builds it, through the program's trailer and loader,
// into the engine: End, go to line 9999, find on the last line and a label near the end.
TEST(LargeDocument, AWideProgramReadsWholeThroughTheEngine) {
  const auto image = checked_image(testing_support::large_document_text(kLines));
  ASSERT_EQ(document::Image(image).layout(), Layout::kWide);
  ASSERT_FALSE(document::Image(image).search_index().empty());
  const auto program = kit::append_image(kStub, image);
  const auto loaded = kit::load_appended_image(program);
  ASSERT_EQ(loaded.problem, "");
  Engine e(testing_support::copy(loaded.image));
  ASSERT_EQ(e.image.line_count(), kLines);

  const auto n = keys::typed('n');
  const auto f = keys::typed('f');
  const Keys script = Keys{keys::kEnd} + Keys{n} + keys::text("9999") + Keys{keys::kEnter} +
                      Keys{keys::kHome} + Keys{f} + keys::text(testing_support::kLastLineWord) +
                      Keys{keys::kEnter} + Keys{keys::kHome, keys::f(7)};
  // A snapshot at every wait for a key: shots[k] is the screen after the script's first k keys.
  const auto shots = e.snapshots(script);
  ASSERT_EQ(shots.size(), script.size() + 1);
  const auto last_row = [](int line) { return testing_support::large_document_row(line, kLines); };

  const auto& end = shots[1];
  EXPECT_EQ(end.view.top_line, kLines - viewer::kTextRows);
  EXPECT_TRUE(row_text(end, viewer::kTextTop).starts_with(last_row(kLines - 22)));
  EXPECT_TRUE(row_text(end, viewer::kTextTop + 22).starts_with(last_row(kLines)));
  EXPECT_NE(row_text(end, viewer::kStatusRow).find("Row=9977"), std::string::npos);

  const auto& go_to = shots[7];  // after N 9 9 9 9 Enter
  EXPECT_EQ(go_to.view.top_line, kLines - 1);
  EXPECT_TRUE(row_text(go_to, viewer::kTextTop).starts_with(last_row(kLines)));
  EXPECT_NE(row_text(go_to, viewer::kStatusRow).find("Row=9999"), std::string::npos);

  const auto& found = shots[16];  // Home, F, the word and Enter
  EXPECT_EQ(found.view, (viewer::View{kLines - 1, 0}));
  const auto& label = shots.back();  // F7 from Home: the marker on the tenth line from the end
  EXPECT_EQ(label.view, (viewer::View{kLines - 10, 0}));
  EXPECT_TRUE(row_text(label, viewer::kTextTop).starts_with(last_row(kLines - 9)));
}

// A wide image comes back only under its own trailer, whole, and within its layout's bound.
TEST(LargeDocument, TheLoaderRefusesDamagedWidePrograms) {
  const auto wide = checked_image(testing_support::large_document_text(2000));
  const auto narrow = checked_image(testing_support::large_document_text(20));
  ASSERT_EQ(document::Image(wide).layout(), Layout::kWide);
  ASSERT_EQ(document::Image(narrow).layout(), Layout::k16Bit);
  const auto good = kit::append_image(kStub, wide);
  ASSERT_EQ(kit::load_appended_image(good).problem, "");
  EXPECT_TRUE(std::equal(kit::kWideTrailerMagic, kit::kWideTrailerMagic + kit::kMagicSize,
                         good.end() - kit::kTrailerSize));
  EXPECT_TRUE(std::equal(kit::k16BitTrailerMagic, kit::k16BitTrailerMagic + kit::kMagicSize,
                         kit::append_image(kStub, narrow).end() - kit::kTrailerSize));

  const std::size_t trailer = good.size() - kit::kTrailerSize;
  const auto with_trailer = [&](std::vector<std::uint8_t> program, const char* magic,
                                std::uint32_t length) {
    std::copy(magic, magic + kit::kMagicSize, program.end() - kit::kTrailerSize);
    for (int k = 0; k < 4; ++k)
      program[program.size() - 8 + k] = static_cast<std::uint8_t>(length >> (8 * k));
    return program;
  };
  // A program padded past the largest wide image, so that only the bound refuses a length.
  std::vector<std::uint8_t> padded(document::kMaxWideImageBytes + 100 + good.size(), 'p');
  std::copy(good.begin(), good.end(), padded.end() - static_cast<std::ptrdiff_t>(good.size()));
  const auto wide_length = static_cast<std::uint32_t>(wide.size());
  // A damaged entry's top byte, and the trailer's checksum made to match it.
  auto entry_damaged = wide;
  entry_damaged[document::Image(wide).header_size() + document::Image(wide).text_length() + 7] = 1;
  auto rechecked = kit::append_image(kStub, entry_damaged);
  // The search index after the line table: its lines a block made 0, or its last byte cut.
  auto no_block_lines = wide;
  const auto index_at = wide.size() - document::Image(wide).after_table().size();
  ASSERT_FALSE(document::Image(wide).search_index().empty());
  no_block_lines[index_at] = no_block_lines[index_at + 1] = 0;
  const std::vector<std::uint8_t> index_cut(wide.begin(), wide.end() - 1);

  struct Case {
    const char* name;
    std::vector<std::uint8_t> program;
    std::string problem;
  };
  const auto small_wide =
      document::build_image_as(testing_support::crlf("one\ntwo\n"), Layout::kWide);
  const auto small_wide_length = static_cast<std::uint32_t>(small_wide.size());
  const Case cases[] = {
      {"a small wide image under the 16-bit trailer",
       with_trailer(kit::append_image(kStub, small_wide), kit::k16BitTrailerMagic,
                    small_wide_length),
       "its layout is not the trailer's"},
      {"a wide image under the 16-bit trailer",
       with_trailer(good, kit::k16BitTrailerMagic, wide_length), "is cut short"},
      {"a 16-bit image under the wide trailer",
       with_trailer(kit::append_image(kStub, narrow), kit::kWideTrailerMagic,
                    static_cast<std::uint32_t>(narrow.size())),
       "its layout is not the trailer's"},
      {"an unknown trailer", with_trailer(good, "PAGEKIT3", wide_length), "no document image"},
      {"a length past the wide bound",
       with_trailer(padded, kit::kWideTrailerMagic,
                    static_cast<std::uint32_t>(document::kMaxWideImageBytes + 1)),
       "is cut short"},
      {"a length one short", with_trailer(good, kit::kWideTrailerMagic, wide_length - 1),
       "checksum mismatch"},
      {"a text byte changed",
       [&] {
         auto p = good;
         p[trailer - 100] ^= 0x20;
         return p;
       }(),
       "checksum mismatch"},
      {"an entry past the text, checksum and all", rechecked, "entries within the text"},
      {"a search index of no lines a block, checksum and all",
       kit::append_image(kStub, no_block_lines), "search index fits its image"},
      {"a search index a byte short, checksum and all", kit::append_image(kStub, index_cut),
       "search index fits its image"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto found = kit::load_appended_image(c.program);
    EXPECT_TRUE(found.image.empty());
    EXPECT_NE(found.problem.find(c.problem), std::string::npos) << found.problem;
  }
  // A length within the wide bound but past the 16-bit one is refused under the 16-bit
  // trailer even where the program holds that many bytes.
  const auto under_16bit =
      kit::load_appended_image(with_trailer(padded, kit::k16BitTrailerMagic, wide_length));
  EXPECT_NE(under_16bit.problem.find("cut short"), std::string::npos) << under_16bit.problem;
}

// A program file read from its end: the trailer, then exactly the image it names, however
// much lies before it.
TEST(LargeDocument, ReadsOnlyTheTailAProgramNeeds) {
  testing_support::TempDir dir;
  const auto wide = checked_image(testing_support::large_document_text(kLines));
  std::vector<std::uint8_t> stub(5 << 20, 's');  // bigger than any image
  const auto program = kit::append_image(stub, wide);
  const auto path = (dir.path() / "program").string();
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(program.data()),
             static_cast<std::streamsize>(program.size()));
  std::string error;
  const auto tail = kit::read_file_tail(path, error);
  EXPECT_EQ(error, "");
  EXPECT_EQ(tail.size(), wide.size() + kit::kTrailerSize);
  const auto found = kit::load_appended_image(tail);
  ASSERT_EQ(found.problem, "");
  EXPECT_TRUE(std::equal(found.image.begin(), found.image.end(), wide.begin(), wide.end()));

  std::ofstream(path, std::ios::binary) << std::string(100, 'x');  // no trailer at all
  EXPECT_EQ(kit::read_file_tail(path, error).size(), kit::kTrailerSize);
  EXPECT_NE(kit::load_appended_image(kit::read_file_tail(path, error)).problem.find("no document"),
            std::string::npos);
}

std::string error_lines(const document::BuiltDocument& built) {
  std::string out;
  for (const auto& f : built.findings)
    if (f.severity == document::Severity::kError)
      out += std::to_string(f.line) + ": " + f.message + "\n";
  return out;
}

// The kit takes up to 9,999 lines and 4 MiB, and names the line where a text passes either.
TEST(LargeDocument, TheKitsLimitsAreNinetyNineHundredNinetyNineLinesAndFourMebibytes) {
  EXPECT_EQ(error_lines(kit::check(testing_support::large_document_text(kLines))), "");
  // 2048 lines of 2046 characters and LF: 4 MiB of text with CR LF ends.
  const std::string wide_line = std::string(2046, 'w') + "\n";
  std::string four_mib;
  for (int i = 0; i < 2048; ++i) four_mib += wide_line;
  const auto at_limit = kit::check(four_mib);
  EXPECT_EQ(error_lines(at_limit), "");
  EXPECT_EQ(document::Image(at_limit.image).text_length(), document::kMaxWideText);
  EXPECT_EQ(error_lines(kit::check(four_mib + "w\n")),
            "2049: the text passes the image's limit here: it needs 4194307 bytes of the "
            "4194304 (4 MiB) an image holds, 3 over; shorten or split the document\n");
  EXPECT_EQ(error_lines(kit::check(testing_support::large_document_text(kLines + 1))),
            "10000: the document passes 9999 lines here: the status row and go to line carry "
            "four digits of a line's number; shorten or split the document\n");
}

// pagekit reads a file as large as the largest image's text and checks it whole.
TEST(LargeDocument, PagekitChecksAFileOfFourMebibytes) {
  testing_support::TempDir dir;
  const auto path = (dir.path() / "big.txt").string();
  std::ofstream file(path, std::ios::binary);
  for (int i = 0; i < 2048; ++i) file << std::string(2046, 'w') << '\n';
  file.close();
  const std::string command = std::string(PAGEKIT_PATH) + " check " + path + " 2>/dev/null";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

// The programs carry 16-bit images: the generator refuses a text only the wide layout holds.
TEST(LargeDocument, TheProgramsGeneratorKeepsToSixteenBits) {
  testing_support::TempDir dir;
  const std::string input = (dir.path() / "big.txt").string();
  const std::string output = (dir.path() / "big_image.cpp").string();
  const std::string err = (dir.path() / "err").string();
  std::ofstream(input) << testing_support::large_document_text(1200);
  const std::string command =
      std::string(DOCGEN_PATH) + " " + input + " " + output + " big_image 2> " + err;
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(err);
  std::stringstream said;
  said << in.rdbuf();
  EXPECT_NE(said.str().find("error: the text passes the image's limit here"), std::string::npos)
      << said.str();
  EXPECT_NE(said.str().find("that 16-bit positions reach"), std::string::npos) << said.str();
  EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
