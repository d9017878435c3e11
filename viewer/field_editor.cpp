// The field editor: key rules, insert and delete shifts, and the field repaint.
#include "viewer/field_editor.h"

#include "console/pc_keys.h"

namespace viewer {

namespace {

constexpr std::uint8_t kFieldAttribute = 0x70;

using console::Char;
using console::Scan;

// The characters a field keeps: Esc, Enter and Backspace are told by their character code,
// and the other control codes below 0x1C are dropped.
constexpr std::uint8_t kFirstTyped = 0x1C;
constexpr std::uint8_t kLastTyped = 0x7F;

// One edit: the field, where it starts on screen and the editing position.
class Edit {
 public:
  Edit(State& state, InputField& field)
      : console_(state.console),
        field_(field),
        origin_(state.console.get_cursor()),
        size_(field.capacity) {}

  EndKey run(bool& insert_mode) {
    repaint();
    for (;;) {
      const console::Key key = console_.read_key();
      // A character with no key (a glyph typed or pasted as Unicode) is never an editing
      // key, even when its byte is that of Esc, Enter or Backspace: it goes to type(), which
      // keeps it only in 0x1C..0x7F, as it does a typed character.
      if (key.scan == Scan::kNone) {
        type(key.ch, insert_mode);
        continue;
      }
      if (key.ch == Char::kEsc) {
        field_.clear();
        return EndKey::kEsc;
      }
      if (key.ch == Char::kEnter) return EndKey::kEnter;
      if (key.scan == Scan::kDelete) {
        delete_shift();
      } else if (key.scan == Scan::kLeft) {
        left();
      } else if (key.scan == Scan::kRight) {
        right();
      } else if (key.scan == Scan::kIns) {
        insert_mode = !insert_mode;
      } else if (key.scan == Scan::kHome || key.scan == Scan::kEnd) {
        erase();
      } else if (key.ch == Char::kBackspace) {
        if (p_ > 0) {
          move_to(p_ - 1);
          delete_shift();
        }
      } else {
        type(key.ch, insert_mode);
      }
    }
  }

 private:
  // Cell p_ is the screen cell after the field when p_ == size_; it counts as empty.
  std::uint8_t cell(int k) const { return k < size_ ? field_.cells[k] : 0; }

  void move_to(int p) {
    p_ = p;
    console_.set_cursor({origin_.row, origin_.column + p_});
  }

  void left() {
    if (p_ == 0) return;
    // A space that Right put into an empty cell is taken back on the way left.
    if (cell(p_) == 0 && field_.cells[p_ - 1] == ' ') field_.cells[p_ - 1] = 0;
    move_to(p_ - 1);
  }

  void right() {
    if (p_ == size_) return;
    if (field_.cells[p_] == 0) field_.cells[p_] = ' ';
    move_to(p_ + 1);
  }

  // Home and End also bring the editing position back to cell 0. Left where it
  // was, the repaint would start at the cursor and run its blanks past the last
  // cell (off the row for the find field), and text typed from there would sit
  // behind an empty cell 0 and never become part of the field text.
  void erase() {
    field_.clear();
    move_to(0);
    repaint();
  }

  void type(std::uint8_t ch, bool insert_mode) {
    if (p_ >= size_ || ch < kFirstTyped || ch > kLastTyped) return;
    if (insert_mode) insert_shift();
    field_.cells[p_] = ch;
    console_.write_char(ch, kFieldAttribute, 1);
    move_to(p_ + 1);
  }

  // Cells after p_ move one to the left; the last cell becomes empty.
  void delete_shift() {
    if (p_ < size_) {
      for (int k = p_; k < size_ - 1; ++k) field_.cells[k] = field_.cells[k + 1];
      field_.cells[size_ - 1] = 0;
    }
    repaint_from_origin();
  }

  // Cells from p_ move one to the right; the last cell's character is lost.
  void insert_shift() {
    for (int k = size_ - 1; k > p_; --k) field_.cells[k] = field_.cells[k - 1];
    repaint_from_origin();
  }

  void repaint_from_origin() {
    console_.set_cursor(origin_);
    repaint();
    move_to(p_);
  }

  // Draws the field from the cursor's cell as a bar of size_ cells holding the text.
  void repaint() {
    const console::Position c = console_.get_cursor();
    console_.write_char(' ', kFieldAttribute, size_);
    for (int k = 0; k < size_ && field_.cells[k] != 0; ++k) {
      console_.set_cursor({c.row, c.column + k});
      console_.write_char(field_.cells[k], kFieldAttribute, 1);
    }
    console_.set_cursor(c);
  }

  console::Console& console_;
  InputField& field_;
  const console::Position origin_;
  const int size_;
  int p_ = 0;  // editing position 0 .. size_, the cell under the cursor
};

}  // namespace

EndKey edit_field(State& state, InputField& field) {
  return Edit(state, field).run(state.insert_mode);
}

}  // namespace viewer
