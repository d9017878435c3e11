// The status row's layout and digits, and the credit row's fixed cells.
#include "viewer/screen_layout.h"

#include <gtest/gtest.h>

#include "programs/images.h"
#include "support/engine.h"

namespace {

std::string status(std::int16_t top, std::int16_t offset) {
  const auto t = viewer::status_text({top, offset});
  return std::string(t.begin(), t.end());
}

TEST(StatusRow, LayoutAndDigits) {
  EXPECT_EQ(status(0, 0),
            "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1a,\x1b,"
            "PgUp,PgDn,Home,End,Row=0001,Col=001 ");
  struct Case {
    std::int16_t top;
    std::int16_t offset;
    const char* row;
    const char* col;
  };
  const Case cases[] = {
      {386, 20, "0387", "021"},     {9999, 999, "0000", "000"},  // last four, last three digits
      {12344, 1000, "2345", "001"}, {0, 1020, "0001", "021"},
      {-1, 0, "0000", "001"},  // a top line of -1 is 0 as unsigned 16-bit
      {32767, 5, "2768", "006"},
  };
  for (const auto& c : cases) {
    const auto s = status(c.top, c.offset);
    EXPECT_EQ(s.substr(viewer::kRowColumn, viewer::kRowDigits), c.row) << c.top;
    EXPECT_EQ(s.substr(viewer::kColColumn, viewer::kColDigits), c.col) << c.offset;
    EXPECT_EQ(s.size(), 80u);
  }
}

// The numbers the layout derives, against the figures the screen is drawn to: every
// other test reads them from the layout, so they are pinned once here.
TEST(ScreenLayout, DerivedNumbers) {
  EXPECT_EQ(viewer::kTextWindow, (console::Rect{1, 0, 23, 79}));
  EXPECT_EQ(viewer::kStatusRow, 24);
  EXPECT_EQ(viewer::kPageStep, 22);
  EXPECT_EQ(viewer::kRowColumn, 67);
  EXPECT_EQ(viewer::kColColumn, 76);
  EXPECT_EQ(viewer::kLineFieldOrigin, (console::Position{24, 19}));
  EXPECT_EQ(viewer::kFindFieldOrigin, (console::Position{24, 15}));
  EXPECT_EQ(viewer::kExitCursor, (console::Position{23, 0}));
  // The last top line puts the last line on row 23; a short document has none.
  const document::Image catalog(programs::catalog_image());
  EXPECT_EQ(viewer::last_top_line(catalog), catalog.line_count() - 23);
  const auto short_text = testing_support::Engine::image_of("a\nb\n");
  EXPECT_EQ(viewer::last_top_line(document::Image(short_text)), 2 - 23);
}

TEST(ScreenLayout, WindowClearWritesTheCreditRowButNeverColumn79) {
  testing_support::Engine e(testing_support::Engine::image_of("x\n"));
  e.console.set_cursor({0, 79});
  e.console.write_char('Q', 0x4E, 1);  // whatever the terminal showed there at start
  e.state.attribute = 0x1F;
  viewer::window_clear(e.state);
  EXPECT_EQ(viewer::kCreditText[0], 0);
  EXPECT_EQ(viewer::kCreditText[79], 0);
  for (int c = 0; c < 78; ++c) {
    EXPECT_NE(viewer::kCreditText[c + 1], 0) << c;
    EXPECT_EQ(e.console.screen().at(0, c), (console::Cell{viewer::kCreditText[c + 1], 0x0F}));
  }
  EXPECT_EQ(e.console.screen().at(0, 78), (console::Cell{0, 0x0F}));
  EXPECT_EQ(e.console.screen().at(0, 79), (console::Cell{'Q', 0x4E}));
  for (int r = viewer::kTextTop; r <= viewer::kTextBottom; ++r) {
    EXPECT_EQ(e.console.row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(e.console.attrs(r), [] {
      std::string a;
      for (int k = 0; k < 80; ++k) a += "1F";
      return a;
    }()) << r;
  }
  EXPECT_EQ(e.console.screen().at(viewer::kStatusRow, 0),
            console::Cell{});  // the status row is left alone
}

}  // namespace
