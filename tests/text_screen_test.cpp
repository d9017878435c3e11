// The in-memory screen: write, teletype and scroll semantics, and clipping at the edges.
#include "console/text_screen.h"

#include <gtest/gtest.h>

namespace {

using console::Cell;
using console::Rect;
using console::TextScreen;

// Row r's characters from column a to b, inclusive.
std::string row_text(const TextScreen& s, int r, int a = 0, int b = 79) {
  // Only the characters are collected, so a wrong attribute never shows in this string; the tests
  // compare whole cells through at() where the attribute matters.
  std::string out;
  for (int c = a; c <= b; ++c) out += static_cast<char>(s.at(r, c).ch);
  return out;
}

TEST(TextScreen, WriteCharRepeatsAlongTheRowAndLeavesTheCursor) {
  TextScreen s;
  s.set_cursor({3, 10});
  // Four cells from column 10 are columns 10 to 13; the slice from 9 to 14 takes in one untouched
  // neighbour on either side.
  s.write_char('x', 0x70, 4);
  EXPECT_EQ(row_text(s, 3, 9, 14), " xxxx ");
  EXPECT_EQ(s.at(3, 13), (Cell{'x', 0x70}));
  EXPECT_EQ(s.cursor(), (console::Position{3, 10}));
}

TEST(TextScreen, WritesNeverLeaveTheScreen) {
  TextScreen s;
  const TextScreen blank;
  s.set_cursor({5, 78});
  s.write_char('y', 0x1F, 10);  // runs off the row: only 78 and 79 change
  EXPECT_EQ(row_text(s, 5, 77, 79), " yy");
  EXPECT_EQ(row_text(s, 6, 0, 1), "  ");
  TextScreen t;
  // Each position lies one step outside the 25 by 80 screen, past one edge at a time.
  for (const console::Position p : {console::Position{25, 0}, {-1, 3}, {0, 80}, {2, -1}}) {
    t.set_cursor(p);
    t.write_char('z', 0x07, 5);
    t.teletype('z');
  }
  t.set_cursor({0, 0});
  EXPECT_EQ(t, blank);
}

TEST(TextScreen, TeletypeKeepsTheCellAttributeAndActsOnCrLf) {
  TextScreen s;
  s.set_cursor({24, 0});
  // teletype is given no attribute, so the 0x0F found under "Hi" can only be the one laid down
  // here.
  s.write_char(' ', 0x0F, 80);
  s.set_cursor({24, 79});
  s.teletype('\r');
  EXPECT_EQ(s.cursor(), (console::Position{24, 0}));
  for (const char c : std::string("Hi")) s.teletype(static_cast<std::uint8_t>(c));
  EXPECT_EQ(s.at(24, 0), (Cell{'H', 0x0F}));
  EXPECT_EQ(s.at(24, 1), (Cell{'i', 0x0F}));
  EXPECT_EQ(s.cursor(), (console::Position{24, 2}));
  s.set_cursor({2, 5});
  s.teletype('\n');
  EXPECT_EQ(s.cursor(), (console::Position{3, 5}));  // LF keeps the column
  s.set_cursor({24, 5});
  s.teletype('\n');
  EXPECT_EQ(s.cursor(), (console::Position{24, 5}));  // and never scrolls the screen
}

TEST(TextScreen, ScrollsMoveTheRectangleAndFillVacatedRows) {
  TextScreen s;
  // Row 0 is filled with A and row 24 with Y, so after a scroll the letter in a row names the row
  // it came from.
  for (int r = 0; r < 25; ++r) {
    s.set_cursor({r, 0});
    s.write_char(static_cast<std::uint8_t>('A' + r), 0x07, 80);
  }
  s.set_cursor({24, 79});
  TextScreen up = s;
  // Row 1 takes C from row 2 and row 22 takes X from row 23, which leaves row 23 to be filled;
  // rows 0 and 24 are outside and keep A and Y.
  up.scroll_up(Rect{1, 0, 23, 79}, 1, 0x1F);
  EXPECT_EQ(row_text(up, 0, 0, 0), "A");
  EXPECT_EQ(row_text(up, 1, 0, 0), "C");
  EXPECT_EQ(row_text(up, 22, 0, 0), "X");
  EXPECT_EQ(up.at(23, 40), (Cell{' ', 0x1F}));
  EXPECT_EQ(row_text(up, 24, 0, 0), "Y");
  EXPECT_EQ(up.cursor(), (console::Position{24, 79}));

  TextScreen down = s;
  // Rows 1 and 2 are vacated, B moves from row 1 to 3 and V from row 21 to 23, while W and X drop
  // off the bottom. Columns 9 and 20 border the rectangle and must still show B.
  down.scroll_down(Rect{1, 10, 23, 19}, 2, 0x70);  // a narrow rectangle: outside stays
  EXPECT_EQ(down.at(1, 10), (Cell{' ', 0x70}));
  EXPECT_EQ(down.at(2, 19), (Cell{' ', 0x70}));
  EXPECT_EQ(row_text(down, 3, 10, 10), "B");
  EXPECT_EQ(row_text(down, 23, 10, 10), "V");
  EXPECT_EQ(row_text(down, 1, 9, 9), "B");
  EXPECT_EQ(row_text(down, 1, 20, 20), "B");

  TextScreen clear = s;
  clear.scroll_down(Rect{24, 0, 24, 79}, 0, 0x07);  // count 0 clears
  EXPECT_EQ(row_text(clear, 24), std::string(80, ' '));
  EXPECT_EQ(row_text(clear, 23, 0, 0), "X");
  TextScreen over = s;
  // The rectangle has three rows, so a count of 7 leaves nothing to move; row 4, just below it,
  // keeps its E.
  over.scroll_up(Rect{1, 0, 3, 79}, 7, 0x07);  // more lines than rows: cleared too
  EXPECT_EQ(row_text(over, 3, 0, 0), " ");
  EXPECT_EQ(row_text(over, 4, 0, 0), "E");
}

}  // namespace
