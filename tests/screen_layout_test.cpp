// The status row's layout and digits, and the credit row's fixed cells.
#include "viewer/screen_layout.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(s.substr(67, 4), c.row) << c.top;
    EXPECT_EQ(s.substr(76, 3), c.col) << c.offset;
    EXPECT_EQ(s.size(), 80u);
  }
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
  for (int r = 1; r <= 23; ++r) {
    EXPECT_EQ(e.console.row(r), std::string(80, ' ')) << r;
    EXPECT_EQ(e.console.attrs(r), [] {
      std::string a;
      for (int k = 0; k < 80; ++k) a += "1F";
      return a;
    }()) << r;
  }
  EXPECT_EQ(e.console.screen().at(24, 0), console::Cell{});  // the status row is left alone
}

}  // namespace
