// The in-memory text screen: exact semantics of each screen operation, clipped to 80 x 25.
#include "console/text_screen.h"

#include <algorithm>

namespace console {

void TextScreen::write_char(std::uint8_t ch, std::uint8_t attr, int count) {
  if (!on_screen(cursor_)) return;
  const int end = std::min(kColumns, cursor_.column + std::max(0, count));
  for (int c = cursor_.column; c < end; ++c) cells_[cursor_.row][c] = Cell{ch, attr};
}

void TextScreen::scroll_up(Rect r, int lines, std::uint8_t fill) { scroll(r, lines, fill, true); }

void TextScreen::scroll_down(Rect r, int lines, std::uint8_t fill) {
  scroll(r, lines, fill, false);
}

void TextScreen::scroll(Rect r, int lines, std::uint8_t fill, bool up) {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, kRows - 1);
  r.right = std::min(r.right, kColumns - 1);
  if (r.top > r.bottom || r.left > r.right) return;
  const int height = r.bottom - r.top + 1;
  if (lines <= 0 || lines > height) lines = height;  // 0 clears the whole rectangle
  const Cell blank{' ', fill};
  for (int k = 0; k < height; ++k) {
    // Walk in the direction that never reads a row already overwritten.
    const int row = up ? r.top + k : r.bottom - k;
    const int source = up ? row + lines : row - lines;
    const bool from_inside = up ? source <= r.bottom : source >= r.top;
    const auto to = cells_[row].begin() + r.left;
    const auto end = cells_[row].begin() + r.right + 1;
    if (from_inside) {
      std::copy(cells_[source].begin() + r.left, cells_[source].begin() + r.right + 1, to);
    } else {
      std::fill(to, end, blank);
    }
  }
}

void TextScreen::teletype(std::uint8_t ch) {
  if (ch == '\r') {
    cursor_.column = 0;
    return;
  }
  if (ch == '\n') {
    // The screen never scrolls from teletype output: the callers keep it on screen.
    if (cursor_.row < kRows - 1) ++cursor_.row;
    return;
  }
  if (on_screen(cursor_)) cells_[cursor_.row][cursor_.column].ch = ch;
  if (cursor_.column < kColumns - 1) ++cursor_.column;
}

}  // namespace console
