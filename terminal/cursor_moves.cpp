// The cursor moves: CUP and the relative moves that cost less, and rewrites that cost less still.
#include "terminal/cursor_moves.h"

namespace terminal {
namespace {

// CUF or CUB from one column to another on the same row; nothing when they agree.
std::string horizontal(int from, int to) {
  if (from == to) return {};
  return to > from ? csi_count(to - from, 'C') : csi_count(from - to, 'D');
}

}  // namespace

std::string csi_count(int n, char final) {
  // A count of 1 is left out because it is the default, so a move by one column is ESC [ C, three
  // bytes, and a move by five is ESC [ 5 C, four.
  return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
}

std::size_t csi_count_size(int n) {
  // ESC, [ and the final byte make three, plus the digits: 12 gives 5, 120 gives 6. The count must
  // not be negative.
  return n == 1 ? 3 : n < 10 ? 4 : n < 100 ? 5 : 3 + std::to_string(n).size();
}

std::string cup(int row, int column) {
  if (column == 0) return row == 0 ? "\x1b[H" : "\x1b[" + std::to_string(row + 1) + "H";
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

Presenter::CursorMoves::Move Presenter::CursorMoves::cheapest(int row, int column,
                                                              const console::TextScreen& s) const {
  std::string control = movement(row, column);
  Move best{control, std::nullopt, control.size()};
  const auto consider = [&](std::string_view lead, int from) {
    // Even at one byte a cell the rewrite could not win, so the cells are not looked at. This also
    // keeps the subtraction below from wrapping.
    if (lead.size() + (column - from) >= best.cost) return;  // a cell costs a byte or more
    const auto rewrite = rewrite_cost(row, from, column, s, best.cost - lead.size());
    // Only a strictly cheaper rewrite gets here. With the cursor at column 7 and column 10 wanted,
    // CUF 3 takes four bytes; three one-byte glyphs in the current pen take three and win.
    if (rewrite) best = Move{std::string(lead), from, lead.size() + *rewrite};
  };
  if (t_.cursor && t_.cursor->row == row && t_.cursor->column < column)
    consider("", t_.cursor->column);
  if (const std::optional<int> at_row = current_row()) {
    if (*at_row == row) consider("\r", 0);
    if (*at_row + 1 == row && line_feed_moves(*at_row)) consider("\r\n", 0);
  }
  return best;
}

std::size_t Presenter::CursorMoves::cost(int row, int column, const console::TextScreen& s) const {
  if (t_.cursor == console::Position{row, column}) return 0;
  return cheapest(row, column, s).cost;
}

std::string Presenter::CursorMoves::movement(int row, int column) const {
  // CUP needs no known cursor, so it is the fallback that the other moves must beat; on a tie the
  // earlier candidate stays.
  std::string best = cup(row, column);
  const auto consider = [&best](std::string candidate) {
    if (candidate.size() < best.size()) best = std::move(candidate);
  };
  // Column 0 needs an empty string here, as terminals take a count of 0 as 1.
  const std::string from_left = column == 0 ? std::string() : csi_count(column, 'C');
  if (const std::optional<int> at_row = current_row()) {
    if (*at_row == row) consider("\r" + from_left);
    if (*at_row + 1 == row && line_feed_moves(*at_row)) {
      consider("\r\n" + from_left);
      // A bare LF keeps the column, so this needs the column known, while the CR forms need only
      // the row.
      if (t_.cursor) consider("\n" + horizontal(t_.cursor->column, column));
    }
    if (*at_row - 1 == row && reverse_index_moves(*at_row)) {
      consider(std::string(kReverseIndex) + "\r" + from_left);
      if (t_.cursor) consider(std::string(kReverseIndex) + horizontal(t_.cursor->column, column));
    }
  }
  if (t_.cursor) {
    const console::Position at = *t_.cursor;
    if (at.row == row) {
      consider(horizontal(at.column, column));
    } else if (at.column == column && vertical_moves(at.row, row)) {
      consider(row > at.row ? csi_count(row - at.row, 'B') : csi_count(at.row - row, 'A'));
    }
  }
  return best;
}

bool Presenter::CursorMoves::vertical_moves(int from, int to) const {
  if (!t_.region) return true;
  // With the bottom margin at row 20, 10 to 20 is allowed, 10 to 21 is not, and 21 to 23 is, as it
  // starts below the margin.
  if (to > from) return !(from <= t_.region->bottom && t_.region->bottom < to);
  return !(to < t_.region->top && t_.region->top <= from);
}

std::optional<std::size_t> Presenter::CursorMoves::rewrite_cost(int row, int from, int to,
                                                                const console::TextScreen& s,
                                                                std::size_t limit) const {
  std::size_t cost = 0;
  Pen pen = t_.pen;
  for (int c = from; c < to; ++c) {
    const console::Cell& cell = s.at(row + first_, c);
    // A rewrite must leave the screen as it was, so one cell that differs from the wanted screen
    // rules it out.
    if (t_.cells[row + first_][c] != want_[row + first_][c]) return std::nullopt;
    const Pen next = p_.pen_for(pen, cell);
    if (next != pen) cost += sgr_change(pen, *next, p_.capabilities_.colours).size();
    cost += p_.glyphs_[cell.ch].size;
    // The pen carries over, so a run of cells in one look pays for its change once.
    pen = next;
    if (cost >= limit) return std::nullopt;
  }
  return cost;
}

}  // namespace terminal
