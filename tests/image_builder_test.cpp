// The image builder: both layouts, the choice between them at the limit, the texts it refuses
// and the invariants check_image names.
#include "document/image_builder.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "document/image.h"
#include "document/search_index.h"

namespace {

using document::ImageInvariant;
using document::Layout;
using document::Layouts;

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }
std::vector<std::uint8_t> as_vector(std::span<const std::uint8_t> s) {
  return {s.begin(), s.end()};
}

// A CR LF text of `lines` lines whose text and line table need exactly `total` bytes in the
// 16-bit layout: lines of ten characters, the last one taking up the rest.
std::vector<std::uint8_t> text_and_table_of(std::size_t total, int lines) {
  std::string text;
  for (int i = 1; i < lines; ++i) text += "0123456789\r\n";
  const std::size_t table = 2 * static_cast<std::size_t>(lines + 1);
  text += std::string(total - table - text.size() - 2, 'x') + "\r\n";
  return bytes(text);
}

TEST(ImageBuilder, LaysOutHeaderTextAndLineTable) {
  const auto image_bytes = document::build_image(bytes("ab\r\n\r\n~07x\r\n"));
  const document::Image image(image_bytes);
  EXPECT_EQ(image.text_length(), 12);
  EXPECT_EQ(image.entry_count(), 4);
  EXPECT_EQ(image.line_count(), 3);
  EXPECT_EQ(image.line_table_position(), 12);
  EXPECT_EQ(image_bytes.size(), 6u + 12 + 2 * 4);
  EXPECT_EQ(image.line_start(0), 0);
  EXPECT_EQ(image.line_start(1), 4);
  EXPECT_EQ(image.line_start(2), 6);
  EXPECT_EQ(image.line_start(3), 12);                 // the end sentinel starts no line
  EXPECT_EQ(image.line_end(image.line_start(1)), 4);  // an empty line starts on its CR
  EXPECT_EQ(image.line_end(image.line_start(2)), 10);
  EXPECT_EQ(image.at(image.line_start(3)), '\r');  // reading past the text stops a scan
}

TEST(ImageBuilder, RefusesBrokenTexts) {
  struct Case {
    std::string text;
    int line;
    int column;
  };
  const Case cases[] = {
      {"", 1, 1},                 // nothing at all
      {"ab", 1, 3},               // last line without CR LF
      {"ab\r\ncd\rx\r\n", 2, 3},  // CR inside a line
      {"ab\ncd\r\n", 1, 3},       // LF without CR
      {"ab\r\ncd\r", 2, 3},       // CR at the very end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      document::build_image(bytes(c.text));
      ADD_FAILURE() << "accepted";
    } catch (const document::BuildError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
    }
  }
  // 16-bit positions: a text plus its table must fit in 64 KiB.
  std::string big;
  while (big.size() < 70000) big += "0123456789\r\n";
  EXPECT_THROW(document::build_image(bytes(big)), document::BuildError);
}

TEST(ImageBuilder, CheckImageNamesEachBrokenInvariant) {
  // "ab" CR LF "cd" CR LF: text at 6..13, the line table's entries 0, 4, 8 at 14, 16, 18.
  const auto good = document::build_image(bytes("ab\r\ncd\r\n"));
  EXPECT_EQ(document::broken_invariant(good), std::nullopt);
  EXPECT_NO_THROW(document::check_image(good));
  struct Case {
    std::size_t at;
    std::uint8_t value;
    ImageInvariant broken;
  };
  const Case cases[] = {
      {0, 7, ImageInvariant::kSize},                  // text length
      {2, 4, ImageInvariant::kSize},                  // entry count, too many
      {2, 1, ImageInvariant::kEntryCount},            // no line at all
      {3, 0x80, ImageInvariant::kEntryCount},         // negative when read signed
      {4, 3, ImageInvariant::kTablePosition},         //
      {14, 1, ImageInvariant::kFirstEntry},           //
      {18, 7, ImageInvariant::kEndSentinel},          //
      {16, 0xF0, ImageInvariant::kEntriesInText},     // past the text: never read there
      {16, 1, ImageInvariant::kEntriesIncrease},      // a line shorter than its CR LF
      {16, 3, ImageInvariant::kLineEndsInCrLf},       // an entry off its line's end
      {6, '\n', ImageInvariant::kNoLineBreakInside},  //
  };
  for (const auto& c : cases) {
    auto broken = good;
    broken[c.at] = c.value;
    const auto name = std::string(document::invariant_name(c.broken));
    SCOPED_TRACE(name);
    EXPECT_EQ(document::broken_invariant(broken), c.broken);
    try {
      document::check_image(broken);
      ADD_FAILURE() << "accepted";
    } catch (const document::BuildError& e) {
      EXPECT_NE(std::string(e.what()).find(name), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(document::broken_invariant(std::span(good).first(5)), ImageInvariant::kHeader);
  // A text length of 65535 leaves no room for the table in the 16-bit positions.
  auto full = good;
  full[0] = 0xFF;
  full[1] = 0xFF;
  EXPECT_EQ(document::broken_invariant(full), ImageInvariant::kLimits);
}

}  // namespace

namespace {

TEST(ImageBuilder, LaysOutTheWideLayout) {
  const auto image_bytes = document::build_image_as(bytes("ab\r\n\r\n~07x\r\n"), Layout::kWide);
  const document::Image image(image_bytes);
  EXPECT_EQ(image.layout(), Layout::kWide);
  // The search index after the table: one block of 32 lines, 1024 slots of one u64 each.
  EXPECT_EQ(image_bytes.size(), 12u + 12 + 4 * 4 + 4 + 1024 * 8);
  EXPECT_EQ((std::vector<std::uint8_t>(image_bytes.begin(), image_bytes.begin() + 12)),
            (std::vector<std::uint8_t>{0, 0, 4, 0, 12, 0, 0, 0, 12, 0, 0, 0}));
  EXPECT_EQ(image.text_length(), 12u);
  EXPECT_EQ(image.entry_count(), 4);
  EXPECT_EQ(image.line_table_position(), 12u);
  EXPECT_EQ(std::string(image.text().begin(), image.text().end()), "ab\r\n\r\n~07x\r\n");
  const document::Position starts[] = {0, 4, 6, 12};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(image.line_start(i), starts[i]) << i;
  EXPECT_EQ(image.line_end(6), 10u);
  EXPECT_EQ(image.at(12), '\r');
  // Exactly the slots of the lines' folded pairs are set; none for a pair across a line end.
  const auto& index = image.search_index();
  ASSERT_FALSE(index.empty());
  EXPECT_EQ(as_vector(image.after_table().first(4)), bytes(std::string_view("\x20\0\x0a\0", 4)));
  std::set<int> wanted;
  for (const char* pair : {"AB", "~0", "07", "7X"})
    wanted.insert(document::search_slot(pair[0], pair[1], index.slots()));
  std::set<int> set;
  for (int slot = 0; slot < index.slots(); ++slot) {
    const std::uint16_t one[] = {static_cast<std::uint16_t>(slot)};
    const auto bits = index.candidates(0, one);
    EXPECT_EQ(bits & ~std::uint64_t{1}, 0u) << "bits past the only block, slot " << slot;
    if (bits & 1) set.insert(slot);
  }
  EXPECT_EQ(set, wanted);
  // Every position past 16 bits reads as it should: a line that starts beyond 65535.
  std::string big(70000, 'a');
  big += "\r\nlast\r\n";
  const auto wide = document::build_image(bytes(big), Layouts::kWideWhenNeeded);
  const document::Image far(wide);
  ASSERT_EQ(far.layout(), Layout::kWide);
  EXPECT_EQ(far.line_start(1), 70002u);
  EXPECT_EQ(far.line_end(far.line_start(1)), 70006u);
  EXPECT_EQ(far.at(70002), 'l');
  EXPECT_EQ(far.line_start(2), far.text_length());
}

// The 16-bit layout while text and table fit in 65535 bytes, the wide one from one byte more;
// the programs' generator, which keeps to 16 bits, refuses that byte.
TEST(ImageBuilder, PicksTheSixteenBitLayoutWheneverItFits) {
  const auto at_limit = text_and_table_of(document::kMax16BitTextAndTable, 4000);
  const auto over = text_and_table_of(document::kMax16BitTextAndTable + 1, 4000);
  EXPECT_EQ(document::Image(document::build_image(at_limit, Layouts::kWideWhenNeeded)).layout(),
            Layout::k16Bit);
  EXPECT_EQ(document::build_image(at_limit, Layouts::kWideWhenNeeded),
            document::build_image(at_limit));
  EXPECT_EQ(document::Image(document::build_image(over, Layouts::kWideWhenNeeded)).layout(),
            Layout::kWide);
  EXPECT_THROW(document::build_image(over), document::BuildError);
  EXPECT_THROW(document::build_image_as(over, Layout::k16Bit), document::BuildError);
}

// 9,999 lines and 4 MiB of text fit a wide image; a line or a byte more does not.
TEST(ImageBuilder, WideLimitsOfLinesAndText) {
  std::string lines;
  for (int i = 0; i < document::kMaxLines; ++i) lines += "0123456789\r\n";
  EXPECT_EQ(
      document::Image(document::build_image(bytes(lines), Layouts::kWideWhenNeeded)).line_count(),
      document::kMaxLines);
  try {
    document::build_image(bytes(lines + "x\r\n"), Layouts::kWideWhenNeeded);
    ADD_FAILURE() << "10000 lines accepted";
  } catch (const document::BuildError& e) {
    EXPECT_EQ(e.line(), document::kMaxLines + 1);
  }
  // 4096 lines of 1022 characters and CR LF: 4 MiB exactly.
  std::string text;
  for (int i = 0; i < 4096; ++i) text += std::string(1022, 'y') + "\r\n";
  ASSERT_EQ(text.size(), document::kMaxWideText);
  EXPECT_EQ(
      document::Image(document::build_image(bytes(text), Layouts::kWideWhenNeeded)).text_length(),
      document::kMaxWideText);
  EXPECT_THROW(document::build_image(bytes(text + "\r\n"), Layouts::kWideWhenNeeded),
               document::BuildError);
}

TEST(ImageBuilder, CheckImageNamesEachBrokenInvariantOfAWideImage) {
  // "ab" CR LF "cd" CR LF: header 0..11, text 12..19, entries 0, 4, 8 at 20, 24, 28, then the
  // search index, which an image may go without (the layout before it).
  const auto indexed = document::build_image_as(bytes("ab\r\ncd\r\n"), Layout::kWide);
  const std::vector<std::uint8_t> good(indexed.begin(), indexed.begin() + 32);
  EXPECT_EQ(document::broken_invariant(good), std::nullopt);
  EXPECT_EQ(document::broken_invariant(indexed), std::nullopt);
  EXPECT_TRUE(document::Image(good).search_index().empty());
  struct Case {
    std::size_t at;
    std::uint8_t value;
    ImageInvariant broken;
  };
  const Case cases[] = {
      {0, 8, ImageInvariant::kSize},                   // no longer marked wide: read as 16-bit
      {2, 1, ImageInvariant::kEntryCount},             // no line at all
      {3, 0x28, ImageInvariant::kLimits},              // 10243 entries
      {6, 0x40, ImageInvariant::kLimits},              // text length past 4 MiB
      {4, 9, ImageInvariant::kSize},                   // text length
      {6, 1, ImageInvariant::kSize},                   // text length's third byte
      {8, 3, ImageInvariant::kTablePosition},          //
      {10, 1, ImageInvariant::kTablePosition},         // the position's high half
      {20, 1, ImageInvariant::kFirstEntry},            //
      {22, 1, ImageInvariant::kFirstEntry},            // entry 0's high half
      {28, 7, ImageInvariant::kEndSentinel},           //
      {24, 0xF0, ImageInvariant::kEntriesInText},      //
      {27, 1, ImageInvariant::kEntriesInText},         // entry 1 past 16 MiB by its top byte
      {24, 1, ImageInvariant::kEntriesIncrease},       //
      {24, 3, ImageInvariant::kLineEndsInCrLf},        //
      {12, '\n', ImageInvariant::kNoLineBreakInside},  //
  };
  for (const auto& c : cases) {
    auto broken = good;
    broken[c.at] = c.value;
    SCOPED_TRACE("byte " + std::to_string(c.at) + " = " + std::to_string(c.value));
    EXPECT_EQ(document::broken_invariant(broken), c.broken);
    EXPECT_THROW(document::check_image(broken), document::BuildError);
  }
  EXPECT_EQ(document::broken_invariant(std::span(good).first(11)), ImageInvariant::kHeader);
  EXPECT_EQ(document::broken_invariant(std::span(good).first(31)), ImageInvariant::kSize);
  // Entry count 10000 is within the limits (only the size is wrong), 10001 is not.
  auto entries = good;
  entries[2] = 0x10;
  entries[3] = 0x27;
  EXPECT_EQ(document::broken_invariant(entries), ImageInvariant::kSize);
  entries[2] = 0x11;
  EXPECT_EQ(document::broken_invariant(entries), ImageInvariant::kLimits);

  // An index whose header or size does not fit its image: at 32 its u16 lines per block, at 34
  // its u16 log2 of the slot count; the rows' bits are the checksum's to guard.
  const auto with = [&](std::size_t at, std::uint8_t value, std::ptrdiff_t resize) {
    auto image = indexed;
    image[at] = value;
    image.resize(static_cast<std::size_t>(static_cast<std::ptrdiff_t>(image.size()) + resize));
    return image;
  };
  struct IndexCase {
    const char* name;
    std::vector<std::uint8_t> image;
    bool sound;
  };
  const auto past_header = static_cast<std::ptrdiff_t>(indexed.size()) - 32 - 4;
  const IndexCase index_cases[] = {
      {"no block lines", with(32, 0, 0), false},
      {"no slots", with(34, 0, 0), false},
      {"more slots than the hash reaches", with(34, 17, 0), false},
      {"half the slots, the size unchanged", with(34, 9, 0), false},
      {"a row's byte short", with(32, 32, -1), false},
      {"a byte more", with(32, 32, 1), false},
      {"three bytes of the index's header", with(32, 32, -past_header - 1), false},
      {"a line a block: two blocks, still one u64 a row", with(32, 1, 0), true},
  };
  for (const auto& c : index_cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(document::broken_invariant(c.image),
              c.sound ? std::nullopt : std::optional(ImageInvariant::kSearchIndex));
    EXPECT_EQ(document::Image(c.image).search_index().empty(), !c.sound);
  }
  // Bytes after a 16-bit image's table are never an index.
  auto narrow = document::build_image(bytes("ab\r\ncd\r\n"));
  narrow.push_back(0);
  EXPECT_EQ(document::broken_invariant(narrow), ImageInvariant::kSize);
}

}  // namespace
