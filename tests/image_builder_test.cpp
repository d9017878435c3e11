// The image builder and the text conversion: layout, invariants and the errors they name.
#include "document/image_builder.h"

#include <gtest/gtest.h>

#include "console/cp437.h"
#include "document/image.h"
#include "document/text_conversion.h"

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

TEST(ImageBuilder, CheckImageFindsEachBrokenInvariant) {
  const auto good = document::build_image(bytes("ab\r\ncd\r\n"));
  EXPECT_NO_THROW(document::check_image(good));
  struct Case {
    const char* what;
    std::size_t at;
    std::uint8_t value;
  };
  const Case cases[] = {
      {"text length", 0, 7},
      {"entry count", 2, 4},
      {"line table position", 4, 3},
      {"entry 0", 14, 1},
      {"middle entry off its line", 16, 3},
      {"sentinel", 18, 7},
      {"LF inside a line", 6, '\n'},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto broken = good;
    broken[c.at] = c.value;
    EXPECT_THROW(document::check_image(broken), document::BuildError);
  }
}

TEST(TextConversion, Utf8LfBecomesCp437CrLf) {
  const auto out = document::convert_text("~07\n\xe2\x95\x94\xe2\x95\x90 \xce\xb1\xe2\x88\x99\n\n",
                                          console::from_unicode);
  EXPECT_EQ(out, bytes("~07\r\n\xC9\xCD \xE0\xF9\r\n\r\n"));
}

TEST(TextConversion, NamesLineAndColumnOfWhatItCannotHold) {
  struct Case {
    std::string text;
    int line;
    int column;
  };
  const Case cases[] = {
      {"ok\nab\xe2\x82\xac\n", 2, 3},  // the euro sign is not in code page 437
      {"a\tb\n", 1, 2},                // a raw control byte
      {"ab\r\n", 1, 3},                // a stray CR
      {"a\xc3\n", 1, 2},               // a truncated UTF-8 sequence
      {"\xc0\xaf\n", 1, 1},            // an overlong encoding
      {"ab\ncd", 2, 3},                // no LF at the end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      document::convert_text(c.text, console::from_unicode);
      ADD_FAILURE() << "accepted";
    } catch (const document::BuildError& e) {
      EXPECT_EQ(e.line(), c.line);
      EXPECT_EQ(e.column(), c.column);
    }
  }
}

}  // namespace
