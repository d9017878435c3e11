// The checking console's rules and the random scripts' key pool.
#include "support/checking_console.h"

#include <sstream>

namespace testing_support {
namespace {

// Screen operations are checked before the inner console carries them out. A drawing call first
// counts itself through step, then hands its rule to expect, which records a broken rule and lets
// the call go ahead, so one run can collect several faults. The counter that step raises goes back
// to zero in read_key, so it measures the drawing between two waits for a key. The key pool at the
// end is independent of the checks and gives random scripts their keys.
bool on_screen(console::Position p) {
  return p.row >= 0 && p.row < console::kRows && p.column >= 0 && p.column < console::kColumns;
}

}  // namespace

void CheckingConsole::set_cursor(console::Position p) {
  step();
  expect(on_screen(p), "set_cursor", p);
  inner_.set_cursor(p);
}

void CheckingConsole::write_char(std::uint8_t ch, std::uint8_t attr, int count) {
  step();
  // The call carries no position, so its rules are judged at the inner console's cursor, read
  // before the write is passed on.
  const auto p = inner_.get_cursor();
  // The run must end within its row: with 80 columns, a count of 2 at column 78 passes and a count
  // of 3 does not.
  expect(on_screen(p) && count >= 1 && p.column + count <= console::kColumns, "write_char", p,
         count);
  // Row 0 must stop one cell earlier, so those same 2 cells fail here. A run past the end of row 0
  // breaks both rules and counts as two faults.
  expect(p.row != 0 || p.column + count < console::kColumns, "write_char into row 0 column 79", p,
         count);
  inner_.write_char(ch, attr, count);
}

void CheckingConsole::scroll_up(console::Rect r, int lines, std::uint8_t fill) {
  check_rect(r, lines);
  inner_.scroll_up(r, lines, fill);
}

void CheckingConsole::scroll_down(console::Rect r, int lines, std::uint8_t fill) {
  check_rect(r, lines);
  inner_.scroll_down(r, lines, fill);
}

void CheckingConsole::teletype(std::uint8_t ch) {
  step();
  const auto p = inner_.get_cursor();
  expect(on_screen(p), "teletype", p);
  // A line feed on the last row would scroll the screen.
  if (ch == '\n') expect(p.row < console::kRows - 1, "teletype line feed on the last row", p);
  if (ch != '\r' && ch != '\n')
    expect(p.column < console::kColumns - 1, "teletype into column 79", p);
  inner_.teletype(ch);
}

console::Key CheckingConsole::read_key() {
  since_read_ = 0;
  return inner_.read_key();
}

std::string CheckingConsole::report() const {
  std::string all;
  for (const auto& f : faults) all += f + "\n";
  return all;
}

// The increment comes first, so 200000 operations pass and the next one throws before it reaches
// the inner console.
void CheckingConsole::step() {
  // A full redraw is about two thousand operations.
  if (++since_read_ > 200000) throw Runaway{};
}

void CheckingConsole::check_rect(const console::Rect& r, int lines) {
  step();
  // A top of at least 1 keeps row 0 out of every scroll. The line count may run from 0 to the
  // rectangle's height: rows 1 to 23 allow up to 23.
  const bool inside = r.top >= 1 && r.top <= r.bottom && r.bottom < console::kRows && r.left >= 0 &&
                      r.left <= r.right && r.right < console::kColumns;
  expect(inside && lines >= 0 && lines <= r.bottom - r.top + 1, "scroll", {r.top, r.left}, lines);
}

void CheckingConsole::expect(bool ok, const char* what, console::Position p, int count) {
  if (ok) return;
  ++fault_count;
  // Past five descriptions only the count grows, so fault_count, not the size of faults, tells how
  // many rules were broken.
  if (faults.size() >= 5) return;
  std::ostringstream s;
  s << what << " at (" << p.row << "," << p.column << ") count " << count << " after key "
    << inner_.keys_read();
  faults.push_back(s.str());
}

std::vector<console::Key> key_pool() {
  namespace keys = testing_support::keys;
  using console::Char;
  using console::Scan;
  std::vector<console::Key> pool = {keys::kLeft,
                                    keys::kRight,
                                    keys::kHome,
                                    keys::kEnd,
                                    keys::kPgUp,
                                    keys::kPgDn,
                                    keys::kUp,
                                    keys::kDown,
                                    keys::kIns,
                                    keys::kDel,
                                    keys::kEnter,
                                    keys::kBackspace,
                                    keys::kTab,
                                    keys::kSpace,
                                    {Scan::kHome, '7'},
                                    // NumLock on: the keypad's cursor keys with digits
                                    {Scan::kEnd, '1'},
                                    {Scan::kLeft, '4'},
                                    {Scan::kRight, '6'},
                                    {Scan::kIns, '0'},
                                    {Scan::kDelete, '.'},
                                    {Scan::kUp, '8'},
                                    {Scan::kDown, '2'},
                                    {Scan::kCenter, '5'},
                                    {Scan::kPgUp, '9'},
                                    {Scan::kPgDn, '3'},
                                    keys::ctrl('t'),
                                    keys::alt('f'),
                                    keys::ctrl('c'),
                                    keys::alt('n'),
                                    // Ctrl keys
                                    {Scan::kEnter, Char::kCtrlEnter},
                                    {Scan::kBackslash, 0x1C},
                                    {Scan::kBackspace, 0x7F},
                                    keys::ctrl('m'),
                                    keys::ctrl('h'),
                                    // above 0x7F; Shift+F1
                                    {Scan::kNone, 0xE1},
                                    {Scan::kNone, 0x80},
                                    {Scan::kShiftF1, 0}};
  for (int n = 1; n <= 10; ++n) pool.push_back(keys::f(n));
  // Lower-case t, f, c and n are listed twice and repeats stay in the pool, so an even draw picks
  // them more often.
  for (const char c : std::string("tTfFcCnNtfcn0123456789aeE~#*_ -x"))
    pool.push_back(keys::typed(c));
  return pool;
}

}  // namespace testing_support
