// The field editor: its key rules in order, the shifts, the repaint and the shared insert mode.
#include "viewer/field_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/engine.h"
#include "support/helpers.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::operator+;
using testing_support::repeat;
using namespace std::string_literals;
using testing_support::Engine;
using viewer::EndKey;
namespace keys = testing_support::keys;
using console::Char;
using console::Scan;

// The cells of a field as a string: each cell's byte, 0 for an empty cell.
std::string cells_of(const viewer::InputField& field) {
  // The length is given because empty cells hold 0: built from the pointer alone, the string would
  // stop at the first empty cell. The terminator behind the last cell is left out.
  return std::string(reinterpret_cast<const char*>(field.cells.data()), field.capacity);
}

// Each case edits one field on a fresh engine, then compares the stored cells, the cursor, the
// drawn bar and the insert mode, since these can differ: after Esc the cells are empty while the
// bar still shows the text.
TEST(FieldEditor, KeyRules) {
  struct Case {
    const char* what;
    // With 4 cells a few keys reach the last one. The 63-cell cases start at column 15, so their
    // bar ends at column 77, two short of the row's end.
    int capacity;
    int column;         // field origin on row 5
    // At most `capacity` characters, because the loop that copies them in checks no bound.
    std::string start;  // cells before the edit; the rest empty
    bool insert;
    // The last key has to be one that ends the edit, Enter or Esc in some form, as all keys are
    // queued before the call.
    std::vector<console::Key> keys;
    EndKey end;
    // A stored space is not an empty cell. From "ab", five Rights pass a and b, put spaces into
    // cells 2 and 3, and the fifth is dropped: "ab" and two spaces.
    std::string cells;  // cells after the edit; the rest empty
    // Runs from 0 to `capacity`: in a full field the cursor stands one past the last cell.
    int p;              // cursor column minus the origin
    // Kept apart from `cells` because a space and an empty cell look alike on screen, and because
    // Esc clears the cells without redrawing the bar.
    std::string shown;  // the bar on screen; the rest blanks
    // Differs from `insert` where the keys include Ins.
    bool insert_after;
  };
  const auto x = keys::typed('x');
  const auto y = keys::typed('y');
  // Two cases traced. Insert on "abc": x gives "xabc", y at cell 1 gives "xyab" and c falls out.
  // "Rules in order" on "abc": keypad 6 moves to cell 1, the full stop deletes b, 8 overwrites c
  // to give "a8", Ctrl+H takes the 8 back, and Ctrl+M ends with "a" and the cursor at 1.
  const Case cases[] = {
      {"overwrite", 4, 10, "abc", false, {x, keys::kEnter}, EndKey::kEnter, "xbc", 1, "xbc", false},
      {"insert", 4, 10, "abc", true, {x, keys::kEnter}, EndKey::kEnter, "xabc", 1, "xabc", true},
      {"insert pushes the last cell out",
       4,
       10,
       "abc",
       true,
       {x, y, keys::kEnter},
       EndKey::kEnter,
       "xyab",
       2,
       "xyab",
       true},
      {"Ins flips the mode",
       4,
       10,
       "abc",
       false,
       {keys::kIns, x, keys::kEnter},
       EndKey::kEnter,
       "xabc",
       1,
       "xabc",
       true},
      {"six characters into four cells", 4, 10, "", false,
       keys::text("abcdef") + std::vector{keys::kEnter}, EndKey::kEnter, "abcd", 4, "abcd", false},
      {"Right puts spaces, Left takes one back",
       4,
       10,
       "",
       false,
       {keys::kRight, keys::kRight, keys::kLeft, keys::kEnter},
       EndKey::kEnter,
       " ",
       1,
       "",
       false},
      {"Left empties cell 0 too",
       4,
       10,
       "",
       false,
       {keys::kRight, keys::kRight, keys::kLeft, keys::kLeft, keys::kEnter},
       EndKey::kEnter,
       "",
       0,
       "",
       false},
      {"Right past text, back one", 4, 10, "", false,
       keys::text("ab") + std::vector{keys::kRight, keys::kRight, keys::kLeft, keys::kEnter},
       EndKey::kEnter, "ab ", 3, "ab", false},
      {"Left removes a typed trailing space", 4, 10, "", false,
       keys::text("a ") + std::vector{keys::kLeft, keys::kEnter}, EndKey::kEnter, "a", 1, "a",
       false},
      {"Left keeps a space before a character", 4, 10, "", false,
       keys::text("a b") + std::vector{keys::kLeft, keys::kLeft, keys::kEnter}, EndKey::kEnter,
       "a b", 1, "a b", false},
      {"Left at 0 and Right at the end are dropped",
       4,
       10,
       "ab",
       false,
       {keys::kLeft, keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kRight,
        keys::kEnter},
       EndKey::kEnter,
       "ab  ",
       4,
       "ab",
       false},
      {"Delete on cell 0",
       4,
       10,
       "abcd",
       false,
       {keys::kDel, keys::kEnter},
       EndKey::kEnter,
       "bcd",
       0,
       "bcd",
       false},
      {"Backspace on cell 1",
       4,
       10,
       "abcd",
       false,
       {keys::kRight, keys::kBackspace, keys::kEnter},
       EndKey::kEnter,
       "bcd",
       0,
       "bcd",
       false},
      {"Delete after the last cell",
       4,
       10,
       "abcd",
       false,
       {keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kDel, keys::kEnter},
       EndKey::kEnter,
       "abcd",
       4,
       "abcd",
       false},
      {"Delete in the middle",
       4,
       10,
       "abcd",
       false,
       {keys::kRight, keys::kDel, keys::kEnter},
       EndKey::kEnter,
       "acd",
       1,
       "acd",
       false},
      {"Backspace at 0 is dropped",
       4,
       10,
       "abc",
       false,
       {keys::kBackspace, keys::kEnter},
       EndKey::kEnter,
       "abc",
       0,
       "abc",
       false},
      {"Esc empties the cells, the screen keeps the text", 4, 10, "", false,
       keys::text("ab") + std::vector{keys::kEsc}, EndKey::kEsc, "", 2, "ab", false},
      {"0x1C and 0x7F are typed; Tab, 0x0A, above 0x7F, F1 and Up dropped",
       4,
       10,
       "",
       false,
       {keys::kTab,
        {Scan::kEnter, Char::kCtrlEnter},
        {Scan::kNone, 0x80},
        {Scan::kNone, 0xE1},
        keys::f(1),
        keys::kUp,
        {Scan::kBackslash, 0x1C},
        {Scan::kBackspace, 0x7F},
        keys::kEnter},
       EndKey::kEnter,
       "\x1c\x7f",
       2,
       "\x1c\x7f",
       false},
      // Scan codes first: keypad 6 and the keypad full stop edit with NumLock on,
      // keypad 8 types; Ctrl+H is Backspace and Ctrl+M Enter by character code.
      {"rules in order",
       4,
       10,
       "abc",
       false,
       {{Scan::kRight, '6'},
        {Scan::kDelete, '.'},
        {Scan::kUp, '8'},
        keys::ctrl('h'),
        keys::ctrl('m')},
       EndKey::kEnter,
       "a",
       1,
       "a",
       false},
      // A glyph typed or pasted as Unicode has no key: its byte is text, whatever it is,
      // and the field's rule drops 0x1B and below, keeps 0x1C and up.
      {"glyphs of control codes are text, never Esc, Enter or Backspace",
       4,
       10,
       "abc",
       false,
       {{Scan::kNone, Char::kEsc},
        {Scan::kNone, Char::kEnter},
        {Scan::kNone, Char::kBackspace},
        {Scan::kNone, 0x1C},
        keys::kEnter},
       EndKey::kEnter,
       "\x1c"
       "bc",
       1,
       "\x1c"
       "bc",
       false},
      {"Ctrl+[ is Esc",
       4,
       10,
       "abc",
       false,
       {{Scan::kLeftBracket, Char::kEsc}},
       EndKey::kEsc,
       "",
       0,
       "abc",
       false},
      {"Home erases and goes back to cell 0",
       4,
       10,
       "abc",
       false,
       {keys::kRight, keys::kRight, keys::kHome, x, keys::kEnter},
       EndKey::kEnter,
       "x",
       1,
       "x",
       false},
      {"End erases and goes back to cell 0",
       4,
       10,
       "abcd",
       false,
       {keys::kRight, keys::kRight, keys::kRight, keys::kRight, keys::kEnd, y, keys::kEnter},
       EndKey::kEnter,
       "y",
       1,
       "y",
       false},
      // Repainted from a cursor left at cell 40, the bar would run to column 117.
      {"End in the find field", 63, 15, "abc", false,
       std::vector<console::Key>(40, keys::kRight) + std::vector{keys::kEnd, x, keys::kEnter},
       EndKey::kEnter, "x", 1, "x", false},
      {"the field opens showing its text",
       63,
       15,
       std::string(63, 'q'),
       false,
       {keys::kEnter},
       EndKey::kEnter,
       std::string(63, 'q'),
       0,
       std::string(63, 'q'),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Engine e(Engine::image_of("x\n"));
    // The cells past `start` stay as the constructor leaves them, and the comparison below counts
    // on their being 0.
    viewer::InputField field(c.capacity);
    for (std::size_t k = 0; k < c.start.size(); ++k) field.cells[k] = c.start[k];
    // The mode belongs to the viewer's state, not to the field, so it is set here and read back
    // from there.
    e.state.insert_mode = c.insert;
    e.console.push(c.keys);
    // The edit is given no position: the cursor at the time of the call marks the field's cell 0.
    e.console.set_cursor({5, c.column});

    EXPECT_EQ(viewer::edit_field(e.state, field), c.end);

    // Padded with 0 to the full capacity, so stray bytes behind the text fail too. Expected text
    // longer than the field would make the unsigned subtraction wrap.
    EXPECT_EQ(cells_of(field), c.cells + std::string(c.capacity - c.cells.size(), '\0'));
    EXPECT_EQ(field.cells[c.capacity], 0);  // the terminator
    EXPECT_EQ(e.console.get_cursor(), (console::Position{5, c.column + c.p}));
    const std::string row = e.console.row(5);
    // Here the padding is spaces, as empty cells are drawn as blanks.
    EXPECT_EQ(row.substr(c.column, c.capacity),
              c.shown + std::string(c.capacity - c.shown.size(), ' '));
    // The end column is inclusive: 4 cells from column 10 are columns 10 to 13. The whole bar has
    // the field's colours, however short the text.
    EXPECT_EQ(e.console.attrs(5, c.column, c.column + c.capacity - 1), repeat("70", c.capacity));
    // Nothing outside the bar is touched.
    EXPECT_EQ(e.console.attrs(5, c.column - 1, c.column - 1), "07");
    // For 4 cells at column 10 this covers the 66 columns from 14 to 79; for the find field, just
    // columns 78 and 79.
    EXPECT_EQ(e.console.attrs(5, c.column + c.capacity, 79),
              repeat("07", 80 - c.column - c.capacity));
    EXPECT_EQ(e.state.insert_mode, c.insert_after);
  }
}

// The mode chosen in one prompt holds in the next one, in any field.
TEST(FieldEditor, InsertModeCarriesOverToTheNextField) {
  // One engine serves both edits, since the mode is carried in its state.
  Engine e(Engine::image_of("x\n"));
  // All four keys are queued at once, so the first edit must stop at its Enter and leave x and the
  // second Enter for the next field.
  e.console.push({keys::kIns, keys::kEnter, keys::typed('x'), keys::kEnter});
  e.console.set_cursor(viewer::kLineFieldOrigin);
  EXPECT_EQ(viewer::edit_field(e.state, e.state.line_field), EndKey::kEnter);
  e.state.find_field.cells[0] = 'a';
  e.state.find_field.cells[1] = 'b';
  // The first edit left the cursor in the line field, so it has to be moved to where the find
  // field starts.
  e.console.set_cursor(viewer::kFindFieldOrigin);
  EXPECT_EQ(viewer::edit_field(e.state, e.state.find_field), EndKey::kEnter);
  // Insert mode pushes "ab" right; had the mode been lost, x would have replaced the a and given
  // "xb".
  EXPECT_EQ(e.state.find_field.text(), "xab");
}

}  // namespace
