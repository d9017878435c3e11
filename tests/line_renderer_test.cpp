// The markup renderer: the markup table, the 80-cell limit and the persistent colour.
#include "viewer/line_renderer.h"

#include <gtest/gtest.h>

#include "support/engine.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::Engine;

// Draws the first line of a one-line document on row 5 after clearing it in 0x07.
struct Drawn {
  std::string text;   // the row's characters, trailing blanks removed
  std::string attrs;  // attribute of each of those cells, two hex digits each
  std::uint8_t attribute_after;
};

Drawn draw(std::string_view line, std::uint8_t attribute = 0x07) {
  Engine e(Engine::image_of(std::string(line) + "\n"));
  e.state.attribute = attribute;
  e.console.scroll_up({5, 0, 5, 79}, 0, 0x07);
  viewer::draw_line(e.state, 5, e.image.line_start(0));
  std::string text = e.console.row(5);
  text.erase(text.find_last_not_of(' ') + 1);
  return {text, e.console.attrs(5, 0, static_cast<int>(text.size()) - 1), e.state.attribute};
}

TEST(LineRenderer, MarkupTable) {
  struct Case {
    const char* line;
    const char* text;
    const char* attrs;
    std::uint8_t after;
  };
  const Case cases[] = {
      {"~~x", "~x", "0707", 0x07},                       // escaped tilde
      {"ab~#1cd", "abcd", "07070707", 0x07},             // marker: no cell
      {"x~1Fy", "xy", "071F", 0x1F},                     // colour code between
      {"~1fA", "A", "1F", 0x1F},                         // lower-case digits count
      {"~70z", "z", "70", 0x70},                         //
      {"~1Gq", "1Gq", "070707", 0x07},                   // digit then non-digit: tilde vanishes
      {"ab~1", "ab1", "070707", 0x07},                   // tilde, digit at the line's end
      {"~Gx", "~Gx", "070707", 0x07},                    // lone tilde
      {"ab~", "ab~", "070707", 0x07},                    // tilde before CR
      {"~#", "", "", 0x07},                              // marker cut by the line end
      {"\x01\x1b\x7f", "\x01\x1b\x7f", "070707", 0x07},  // control bytes are glyphs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    const auto d = draw(c.line);
    EXPECT_EQ(d.text, c.text);
    EXPECT_EQ(d.attrs, c.attrs);
    EXPECT_EQ(d.attribute_after, c.after);
  }
}

TEST(LineRenderer, ShowsEightyCellsAndReadsNoFurther) {
  const std::string line = std::string(80, 'a') + "b~1F";
  const auto d = draw(line);
  EXPECT_EQ(d.text, std::string(80, 'a'));
  EXPECT_EQ(d.attribute_after, 0x07);  // the code after the 80th cell is never applied
  const auto marked = draw("~70" + std::string(79, 'm') + "~#1~07n");
  EXPECT_EQ(marked.text, std::string(79, 'm') + "n");
  EXPECT_EQ(marked.attribute_after, 0x07);
}

TEST(LineRenderer, StartInsideAColourCodeShowsItsDigits) {
  // The page draw's offset skip can land between a tilde and its digits.
  Engine e(Engine::image_of("~1Fab\n"));
  e.state.view.offset = 1;
  viewer::draw_offset_line(e.state, 3, 0);
  EXPECT_EQ(e.console.row(3).substr(0, 5), "1Fab ");
  EXPECT_EQ(e.state.attribute, 0x07);
}

TEST(LineRenderer, OffsetSkipIsRawAndBlanksShortLines) {
  Engine e(Engine::image_of("~1Fabc\nxy\n"));
  e.state.view.offset = 3;  // skips the colour code without applying it
  viewer::draw_offset_line(e.state, 1, 0);
  EXPECT_EQ(e.console.row(1).substr(0, 4), "abc ");
  EXPECT_EQ(e.console.attrs(1, 0, 0), "07");
  e.state.view.offset = 2;  // exactly as long as the line: nothing drawn
  viewer::draw_offset_line(e.state, 2, 1);
  EXPECT_EQ(e.console.row(2), std::string(80, ' '));
}

TEST(LineRenderer, ColourCarriesOverLinesAndRedraws) {
  // A colour code alone on a line colours what follows and the next clear's fill.
  Engine e(Engine::image_of("one\n~1F\ntwo\nthree~07\nfour\n"));
  viewer::window_clear(e.state);
  viewer::page_draw(e.state);
  EXPECT_EQ(e.console.attrs(1, 0, 2), "070707");
  EXPECT_EQ(e.console.row(2), std::string(80, ' '));
  EXPECT_EQ(e.console.attrs(3, 0, 2), "1F1F1F");
  EXPECT_EQ(e.console.attrs(5, 0, 3), "07070707");
  EXPECT_EQ(e.state.attribute, 0x07);
  e.state.view.top_line = 1;  // a redraw from the "~1F" line fills the window in blue
  viewer::window_clear(e.state);
  viewer::page_draw(e.state);
  EXPECT_EQ(e.console.attrs(1, 0, 0), "07");  // cleared while 0x07 was current
  e.state.view.top_line = 2;
  e.state.attribute = 0x1F;
  viewer::window_clear(e.state);
  viewer::page_draw(e.state);
  EXPECT_EQ(e.console.attrs(20, 0, 0), "1F");  // rows below the last line: the fill
  EXPECT_EQ(e.console.attrs(1, 0, 0), "1F");   // "two" drawn in the carried colour
}

TEST(LineRenderer, StartColourRule) {
  Engine coloured(Engine::image_of("~1F\ntext\n"));
  viewer::apply_start_colour(coloured.state);
  EXPECT_EQ(coloured.state.attribute, 0x1F);
  Engine plain(Engine::image_of("\n~1F\n"));
  plain.state.attribute = 0x70;
  viewer::apply_start_colour(plain.state);
  EXPECT_EQ(plain.state.attribute, 0x70);
}

}  // namespace
