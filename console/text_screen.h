// The 80 x 25 colour text screen held in memory: cells, cursor and the screen operations.
#pragma once

#include <array>
#include <cstdint>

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

// Every operation clips to the screen: nothing is ever written outside it, and a
// cursor placed off the screen makes writes at it do nothing.
class TextScreen {
 public:
  void set_cursor(Position p) { cursor_ = p; }
  Position cursor() const { return cursor_; }

  // count copies of ch from the cursor along its row; the cursor does not move.
  void write_char(std::uint8_t ch, std::uint8_t attr, int count);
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
