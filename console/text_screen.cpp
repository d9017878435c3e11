// The in-memory text screen: exact semantics of each screen operation, clipped to 80 x 25.
#include "console/text_screen.h"

#include <algorithm>

#include "console/key_path.h"

namespace console {

CONSOLE_KEY_PATH void TextScreen::scroll_up(Rect r, int lines, std::uint8_t fill) {
  scroll(r, lines, fill, true);
}

CONSOLE_KEY_PATH void TextScreen::scroll_down(Rect r, int lines, std::uint8_t fill) {
  scroll(r, lines, fill, false);
}

CONSOLE_KEY_PATH std::optional<Rect> on_screen_part(Rect r) {
  r.top = std::max(r.top, 0);
  r.left = std::max(r.left, 0);
  r.bottom = std::min(r.bottom, kRows - 1);
  r.right = std::min(r.right, kColumns - 1);
  if (r.top > r.bottom || r.left > r.right) return std::nullopt;
  return r;
}

CONSOLE_KEY_PATH void TextScreen::scroll(Rect r, int lines, std::uint8_t fill, bool up) {
  const std::optional<Rect> part = on_screen_part(r);
  if (!part) return;
  const Cell blank{' ', fill};
  if (part->left == 0 && part->right == kColumns - 1) {
    const RowsIn in = move_kept_rows(cells_, *part, lines, up);
    for (int row = in.first; row < in.first + in.count; ++row) cells_[row].fill(blank);
    return;
  }
  scroll_walk(*part, lines, up, [&](int row, std::optional<int> source) {
    const auto to = cells_[row].begin() + part->left;
    const auto end = cells_[row].begin() + part->right + 1;
    if (source) {
      std::copy(cells_[*source].begin() + part->left, cells_[*source].begin() + part->right + 1,
                to);
    } else {
      std::fill(to, end, blank);
    }
  });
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
