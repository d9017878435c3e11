// The image builder: layout, the texts it refuses and the invariants check_image names.
#include "document/image_builder.h"

#include <gtest/gtest.h>

#include "document/image.h"

namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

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
  using document::ImageInvariant;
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
}

}  // namespace
