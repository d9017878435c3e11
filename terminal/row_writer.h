// The presenter's row writer: scrolls and changed cells, each run the cheapest way it can go.
#pragma once

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

#include "terminal/cursor_moves.h"
#include "terminal/presenter.h"

namespace terminal {

// A terminal scroll region spans the terminal's whole width, so only a scroll of whole
// screen rows can be one; a count of the rect's height or more is a clear.
bool full_width(const console::Rect& r);
bool full_width_scroll(const ScrollHint& h);

// Writes one frame's changes into `out` and keeps `terminal` what the terminal will
// show once it has read them.
class Presenter::RowWriter {
 public:
  RowWriter(const Presenter& p, TerminalState& terminal, std::string& out, const ShownScreen& want)
      : p_(p),
        moves_(p, terminal, want),
        caps_(p.capabilities_),
        t_(terminal),
        out_(out),
        want_(want),
        first_(p.first_row()) {}

  bool drew() const { return drew_; }
  int rows_drawn() const { return std::popcount(rows_drawn_); }

  // The full-width scrolls among the hints, each as LF at the bottom margin or reverse
  // index (RI) at the top one of a scroll region (DECSTBM) over its rows. Both are
  // VT100: the Linux console has no SU and SD. The region stays set after the frame, so
  // that the next scroll of the same rows needs no region set and reset.
  void scroll(const std::vector<ScrollHint>& hints, const console::TextScreen& s);

  // Every row, from the top; false, with the rest left unpainted, once the frame has
  // reached `limit` bytes, where it can no longer be the shortest.
  // The line-drawing set is off at the end, as every frame leaves it.
  bool paint(const console::TextScreen& s, std::size_t limit);

  // Screen row r's changed cells, a run of cells that show the same at a time.
  void paint_row(const console::TextScreen& s, int r);
  // paint_row's text after a glyph it put at column c - 1: the glyphs from c on that go
  // the same way, written at once. Gives the column to go on from.
  int put_text(const console::TextScreen& s, int r, int c);

  // The row the cursor stands on, before anything else: its changes need no move away
  // and back, and find the pen that DECRC brought back. Not a row a scroll will move.
  void paint_cursor_row(const std::vector<ScrollHint>& hints, const console::TextScreen& s);

  void place_cursor(const console::TextScreen& s);

 private:
  // Whether a blank can be made by erasing: where the terminal erases in the current
  // background, or in monochrome, where a blank that is not in reverse video is what
  // erasing in the default colours gives.
  bool erasable(const Shown& blank) const;

  // Whether EL can make a row's blank tail: it erases to the terminal's margin, so only
  // on a terminal as wide as the screen.
  bool erases_line(const Shown& blank) const;

  // Where to start a row's blank tail, whose first changed cell is column c: the blanks
  // before it that the terminal already shows may be erased again, and an earlier
  // column may be cheaper to reach (the cursor may stand there, or CR reaches column 0).
  int tail_start(const console::TextScreen& s, int r, int c, int changed_end,
                 const Shown& want) const;

  // Puts the cursor on a terminal row, in the column that is cheapest to reach.
  void to_row(int row);

  // Writes columns [from, to) of screen row r, which all show the same as `from`, and
  // may cover the cells up to `end` that show it too; the cursor stands at `from`.
  // Gives the column to go on from.
  int write_run(const console::TextScreen& s, int r, int from, int to, int end);

  void shift_model(const ScrollHint& h);

  // Writes a cell at the cursor; screen row r, column c. In the line-drawing set where
  // it is on and holds the glyph; the set goes off first for a glyph it would show
  // otherwise.
  void put(const console::Cell& cell, int r, int c);

  // Whether the changed cells of screen row r from column `from` on, up to the first that
  // the line-drawing set would show otherwise, cost less in it by more than turning it on
  // and off again, or by as much where none does.
  bool line_drawing_pays(int r, int from) const;
  std::size_t line_drawing_on_cost() const;
  std::size_t line_drawing_off_cost() const;
  void line_drawing_on();
  void line_drawing_off();

  // The cursor after a glyph written at screen row r, column c. At the last column
  // its column differs between terminals; with autowrap off its row does not.
  void advance_cursor(int r, int c) {
    if (c + 1 < p_.size_.columns) {
      t_.cursor = console::Position{r - first_, c + 1};
    } else {
      t_.cursor.reset();
      t_.cursor_row = r - first_;
    }
  }

  // Moves the cursor to a terminal row and column by the cheapest way: CUP, a relative
  // move, or rewriting the unchanged cells before the column (cheaper for a few cells),
  // from the cursor or from the row's start. The test inline: nearly every glyph is
  // written where the one before left the cursor.
  void move_to(int row, int column, const console::TextScreen& s) {
    if (t_.cursor != console::Position{row, column}) move_elsewhere(row, column, s);
  }
  void move_elsewhere(int row, int column, const console::TextScreen& s);
  // The cheapest way when the cursor stands a few unchanged cells before the column on
  // its row; false, with nothing written, where the general weighing must decide.
  bool rewrite_short_gap(int row, int column, const console::TextScreen& s);

  const Presenter& p_;
  const CursorMoves moves_;  // reads `terminal` as this writes it
  const Capabilities& caps_;
  TerminalState& t_;
  std::string& out_;
  const ShownScreen& want_;
  const int first_;
  bool drew_ = false;
  std::uint32_t rows_drawn_ = 0;  // by screen row
  // The last column of the row paint_row is on where the terminal showed otherwise when
  // the row began; no later column changes.
  int last_change_ = -1;
};

}  // namespace terminal
