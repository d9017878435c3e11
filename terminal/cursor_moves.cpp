// The cursor moves: CUP and the relative moves that cost less, and rewrites that cost less still.
#include "terminal/cursor_moves.h"

#include <array>
#include <charconv>
#include <initializer_list>

#include "console/key_path.h"

namespace terminal {
namespace {

// CUF or CUB from one column to another on the same row; nothing when they agree.
std::string horizontal(int from, int to) {
  if (from == to) return {};
  return to > from ? csi_count(to - from, 'C') : csi_count(from - to, 'D');
}

std::size_t horizontal_size(int from, int to) {
  return from == to ? 0 : csi_count_size(from < to ? to - from : from - to);
}

std::size_t digits(int n) { return n < 10 ? 1 : n < 100 ? 2 : std::to_string(n).size(); }

std::size_t cup_size(int row, int column) {
  if (column == 0) return row == 0 ? 3 : 3 + digits(row + 1);
  return 4 + digits(row + 1) + digits(column + 1);
}

// CSI, the numbers, the final byte: made in place and returned short enough to live in
// the string itself, where joining pieces allocated for each.
CONSOLE_KEY_PATH std::string csi(std::initializer_list<int> numbers, char final) {
  std::array<char, 32> out{};
  char* at = out.data();
  *at++ = '\x1b';
  *at++ = '[';
  for (const int n : numbers) {
    if (at != out.data() + 2) *at++ = ';';
    at = std::to_chars(at, out.data() + out.size(), n).ptr;
  }
  *at++ = final;
  return std::string(out.data(), at);
}

}  // namespace

CONSOLE_KEY_PATH std::string csi_count(int n, char final) {
  return n == 1 ? csi({}, final) : csi({n}, final);
}

CONSOLE_KEY_PATH std::size_t csi_count_size(int n) { return n == 1 ? 3 : 3 + digits(n); }

CONSOLE_KEY_PATH std::string cup(int row, int column) {
  if (column == 0) return row == 0 ? csi({}, 'H') : csi({row + 1}, 'H');
  return csi({row + 1, column + 1}, 'H');
}

CONSOLE_KEY_PATH Presenter::CursorMoves::Move Presenter::CursorMoves::cheapest(
    int row, int column, const console::TextScreen& s) const {
  return best_move(row, column, s, true);
}

CONSOLE_KEY_PATH std::size_t Presenter::CursorMoves::cost(int row, int column,
                                                          const console::TextScreen& s) const {
  if (t_.cursor == console::Position{row, column}) return 0;
  return best_move(row, column, s, false).cost;
}

CONSOLE_KEY_PATH Presenter::CursorMoves::Move Presenter::CursorMoves::best_move(
    int row, int column, const console::TextScreen& s, bool spelled) const {
  const Way way = shortest(row, column);
  Move best{{}, std::nullopt, way.size};
  const auto consider = [&](std::string_view lead, int from) {
    if (lead.size() + (column - from) >= best.cost) return;  // a cell costs a byte or more
    const auto rewrite = rewrite_cost(row, from, column, s, best.cost - lead.size());
    if (rewrite) best = Move{std::string(lead), from, lead.size() + *rewrite};
  };
  if (t_.cursor && t_.cursor->row == row && t_.cursor->column < column)
    consider("", t_.cursor->column);
  if (const std::optional<int> at_row = current_row()) {
    if (*at_row == row) consider("\r", 0);
    if (*at_row + 1 == row && line_feed_moves(*at_row)) consider("\r\n", 0);
  }
  if (spelled && !best.rewrite_from) best.lead = spell(way, row, column);
  return best;
}

CONSOLE_KEY_PATH std::string Presenter::CursorMoves::movement(int row, int column) const {
  return spell(shortest(row, column), row, column);
}

// Sizes first, and only the winner spelt out: this runs for every move of every draft.
CONSOLE_KEY_PATH Presenter::CursorMoves::Way Presenter::CursorMoves::shortest(int row,
                                                                              int column) const {
  Way best{Way::kCup, cup_size(row, column)};
  const auto consider = [&best](Way::Kind kind, std::size_t size) {
    if (size < best.size) best = Way{kind, size};
  };
  const std::size_t from_left = column == 0 ? 0 : csi_count_size(column);
  if (const std::optional<int> at_row = current_row()) {
    if (*at_row == row) consider(Way::kReturn, 1 + from_left);
    if (*at_row + 1 == row && line_feed_moves(*at_row)) {
      consider(Way::kReturnLineFeed, 2 + from_left);
      if (t_.cursor) consider(Way::kLineFeed, 1 + horizontal_size(t_.cursor->column, column));
    }
    if (*at_row - 1 == row && reverse_index_moves(*at_row)) {
      consider(Way::kReverseReturn, kReverseIndex.size() + 1 + from_left);
      if (t_.cursor)
        consider(Way::kReverse, kReverseIndex.size() + horizontal_size(t_.cursor->column, column));
    }
  }
  if (t_.cursor) {
    const console::Position at = *t_.cursor;
    if (at.row == row) {
      consider(Way::kAlongRow, horizontal_size(at.column, column));
    } else if (at.column == column && vertical_moves(at.row, row)) {
      consider(Way::kVertical, csi_count_size(row > at.row ? row - at.row : at.row - row));
    }
  }
  return best;
}

CONSOLE_KEY_PATH std::string Presenter::CursorMoves::spell(Way way, int row, int column) const {
  const auto from_left = [column] { return column == 0 ? std::string() : csi_count(column, 'C'); };
  const auto from_cursor = [this, column] { return horizontal(t_.cursor->column, column); };
  switch (way.kind) {
    case Way::kCup:
      return cup(row, column);
    case Way::kReturn:
      return "\r" + from_left();
    case Way::kReturnLineFeed:
      return "\r\n" + from_left();
    case Way::kLineFeed:
      return "\n" + from_cursor();
    case Way::kReverseReturn:
      return std::string(kReverseIndex) + "\r" + from_left();
    case Way::kReverse:
      return std::string(kReverseIndex) + from_cursor();
    case Way::kAlongRow:
      return from_cursor();
    case Way::kVertical:
      return row > t_.cursor->row ? csi_count(row - t_.cursor->row, 'B')
                                  : csi_count(t_.cursor->row - row, 'A');
  }
  return cup(row, column);
}

CONSOLE_KEY_PATH bool Presenter::CursorMoves::vertical_moves(int from, int to) const {
  if (!t_.region) return true;
  if (to > from) return !(from <= t_.region->bottom && t_.region->bottom < to);
  return !(to < t_.region->top && t_.region->top <= from);
}

CONSOLE_KEY_PATH std::optional<std::size_t> Presenter::CursorMoves::rewrite_cost(
    int row, int from, int to, const console::TextScreen& s, std::size_t limit) const {
  std::size_t cost = 0;
  Pen pen = t_.pen;
  for (int c = from; c < to; ++c) {
    const console::Cell& cell = s.at(row + first_, c);
    if (t_.cells[row + first_][c] != want_[row + first_][c]) return std::nullopt;
    const Pen next = p_.pen_for(pen, cell);
    if (next != pen) cost += p_.sgr(pen, *next).size();
    cost += p_.glyphs_[cell.ch].size;
    pen = next;
    if (cost >= limit) return std::nullopt;
  }
  return cost;
}

}  // namespace terminal
