// The 80 x 25 colour text screen held in memory: cells, cursor and the screen operations.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace console {

inline constexpr int kRows = 25;
inline constexpr int kColumns = 80;

struct Cell {
  std::uint8_t ch = ' ';     // code page 437 byte
  std::uint8_t attr = 0x07;  // VGA text attribute: background << 4 | foreground
  friend bool operator==(const Cell&, const Cell&) = default;
};

struct Position {
  int row = 0;
  int column = 0;
  friend bool operator==(const Position&, const Position&) = default;
};

// Inclusive rectangle of screen cells.
struct Rect {
  int top = 0;
  int left = 0;
  int bottom = kRows - 1;
  int right = kColumns - 1;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// `r` as much of it as is on the screen; nothing when none of it is.
std::optional<Rect> on_screen_part(Rect r);

// The lines a scroll of the on-screen rectangle `r` by `lines` moves its rows by: a count
// of 0, or more than its height, empties it all.
inline int scroll_count(const Rect& r, int lines) {
  const int height = r.bottom - r.top + 1;
  return lines <= 0 || lines > height ? height : lines;
}

// The rows a scroll of the on-screen rectangle `r` by `lines` writes, each with the row it
// takes its cells from, or nothing for a row that comes in empty; in the order that never
// reads a row already written. A count of 0, or more than its height, empties it all. For
// the screen and for anything that keeps rows in step with it.
template <typename Each>
void scroll_walk(const Rect& r, int lines, bool up, Each&& each) {
  const int height = r.bottom - r.top + 1;
  lines = scroll_count(r, lines);
  for (int k = 0; k < height; ++k) {
    const int row = up ? r.top + k : r.bottom - k;
    const int source = up ? row + lines : row - lines;
    const bool inside = up ? source <= r.bottom : source >= r.top;
    each(row, inside ? std::optional<int>(source) : std::nullopt);
  }
}

// The rows that come in empty with a scroll as scroll_walk makes it: `count` from `first`.
struct RowsIn {
  int first = 0;
  int count = 0;
};

// The same scroll of whole rows, where `rows` holds one element per screen row: the rows
// kept move as one block, where scroll_walk goes a row at a time; the rows that come in
// are left as they were, for the caller to fill.
template <typename Rows>
RowsIn move_kept_rows(Rows& rows, const Rect& r, int lines, bool up) {
  lines = scroll_count(r, lines);
  const auto top = rows.begin() + r.top;
  const auto end = rows.begin() + r.bottom + 1;
  if (up) {
    std::copy(top + lines, end, top);
    return {r.bottom + 1 - lines, lines};
  }
  std::copy_backward(top, end - lines, end);
  return {r.top, lines};
}

// Every operation clips to the screen: nothing is ever written outside it, and a
// cursor placed off the screen makes writes at it do nothing.
class TextScreen {
 public:
  void set_cursor(Position p) { cursor_ = p; }
  Position cursor() const { return cursor_; }

  // count copies of ch from the cursor along its row; the cursor does not move. Here, so
  // that the engine's cell-by-cell writes (a row, the status line) inline it.
  void write_char(std::uint8_t ch, std::uint8_t attr, int count) {
    if (!on_screen(cursor_)) return;
    const int end = cursor_.column + count < kColumns ? cursor_.column + count : kColumns;
    for (int c = cursor_.column; c < end; ++c) cells_[cursor_.row][c] = Cell{ch, attr};
  }
  // Rows move up by lines; vacated rows become blanks in fill. lines 0 clears the rect.
  void scroll_up(Rect r, int lines, std::uint8_t fill);
  void scroll_down(Rect r, int lines, std::uint8_t fill);
  // One character in the attribute already in the cell; CR and LF move the cursor.
  void teletype(std::uint8_t ch);

  const Cell& at(int row, int column) const { return cells_[row][column]; }

  friend bool operator==(const TextScreen&, const TextScreen&) = default;

 private:
  static bool on_screen(Position p) {
    return p.row >= 0 && p.row < kRows && p.column >= 0 && p.column < kColumns;
  }
  void scroll(Rect r, int lines, std::uint8_t fill, bool up);

  std::array<std::array<Cell, kColumns>, kRows> cells_{};
  Position cursor_{};
};

}  // namespace console
