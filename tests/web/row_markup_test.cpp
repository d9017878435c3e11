// Row markup: one span per run of an attribute, glyphs as the terminal shows them, and no
// cell that can become markup.
#include "web/row_markup.h"

#include <gtest/gtest.h>

namespace web {
namespace {

TEST(RowMarkup, RunsOfAttributesWithEscapedGlyphs) {
  Row row;
  for (auto& cell : row) cell = {' ', 0x1E};
  row[0] = {'<', 0x1E};
  row[1] = {'&', 0x1E};
  row[2] = {0xC9, 0x8F};  // blinking bright white on black: the top bit is blink
  row[3] = {'>', 0x8F};
  row[4] = {0x00, 0x07};  // NUL shows as a blank
  const std::string markup = row_markup(row);
  EXPECT_EQ(markup,
            "<span class=\"f14 b1\">&lt;&amp;</span><span class=\"f15 b0 k\">\u2554&gt;</span>"
            "<span class=\"f7 b0\"> </span><span class=\"f14 b1\">" +
                std::string(75, ' ') + "</span>");
}

TEST(RowMarkup, StyleSheetHasEveryColourOnce) {
  const std::string css = palette_style();
  EXPECT_NE(css.find(".f6{color:#AA5500}"), std::string::npos);  // brown, not dark yellow
  EXPECT_NE(css.find(".f15{color:#FFFFFF}"), std::string::npos);
  EXPECT_NE(css.find(".b7{background-color:#AAAAAA}"), std::string::npos);
  EXPECT_EQ(css.find(".b8{"), std::string::npos);  // no bright backgrounds
}

}  // namespace
}  // namespace web
