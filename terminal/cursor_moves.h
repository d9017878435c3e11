// The presenter's cursor moves: the shortest control sequence, or rewrite of cells, to a cell.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "terminal/presenter.h"

namespace terminal {

// CSI with one count that defaults to 1: CUU, CUD, CUF, CUB, ECH, REP.
std::string csi_count(int n, char final);
// The length of csi_count(n, final).
std::size_t csi_count_size(int n);
// CUP to a zero-based row and column, with the parameters that default left out.
std::string cup(int row, int column);

// RI, ESC M; a scroll up is LF at the region's bottom margin.
inline constexpr std::string_view kReverseIndex = "\x1bM";
// DECSC and DECRC: the cursor's place and pen, saved and brought back.
inline constexpr std::string_view kSaveCursor = "\x1b\x37";     // ESC 7
inline constexpr std::string_view kRestoreCursor = "\x1b\x38";  // ESC 8

// The ways from where the terminal's cursor stands to a terminal row and column, read off
// the model of the terminal a frame is written against. Changes nothing.
class Presenter::CursorMoves {
 public:
  CursorMoves(const Presenter& p, const TerminalState& terminal, const ShownScreen& want)
      : p_(p), t_(terminal), want_(want), first_(p.first_row()) {}

  // A way to a cell: control bytes, then perhaps a rewrite of the cells from a column on.
  struct Move {
    std::string lead;
    std::optional<int> rewrite_from;
    std::size_t cost = 0;
  };
  // The cheapest way: CUP, a relative move, or rewriting the unchanged cells before the
  // column (cheaper for a few cells), from the cursor or from the row's start.
  Move cheapest(int row, int column, const console::TextScreen& s) const;
  // The bytes cheapest() would cost; nothing where the cursor already stands.
  std::size_t cost(int row, int column, const console::TextScreen& s) const;

  // The shortest control sequence from the cursor to a terminal row and column: CUP, CR,
  // CUF and CUB along the row, LF or RI to the next row or the one before, CUU and CUD in
  // the same column. None of them may cross a margin of the scroll region or scroll.
  std::string movement(int row, int column) const;

  // The row the cursor is on, even where its column is in doubt.
  std::optional<int> current_row() const {
    return t_.cursor ? std::optional<int>(t_.cursor->row) : t_.cursor_row;
  }

 private:
  // One of the control moves movement() weighs, and its size in bytes.
  struct Way {
    enum Kind {
      kCup,
      kReturn,          // CR, then CUF
      kReturnLineFeed,  // CR LF, then CUF
      kLineFeed,        // LF, then CUF or CUB
      kReverseReturn,   // RI CR, then CUF
      kReverse,         // RI, then CUF or CUB
      kAlongRow,        // CUF or CUB
      kVertical,        // CUU or CUD
    } kind;
    std::size_t size;
  };
  Way shortest(int row, int column) const;
  std::string spell(Way way, int row, int column) const;
  // cheapest(), with the lead spelt out only when `spelled`.
  Move best_move(int row, int column, const console::TextScreen& s, bool spelled) const;

  // LF from a terminal row reaches the next one without scrolling: not at the region's
  // bottom margin (the next row exists wherever a move aims at it).
  bool line_feed_moves(int row) const { return !t_.region || row != t_.region->bottom; }
  // RI likewise reaches the row above: not at the top margin, nor at the screen's top.
  bool reverse_index_moves(int row) const {
    return row > 0 && (!t_.region || row != t_.region->top);
  }
  // CUU and CUD stop at a margin they meet from inside the region.
  bool vertical_moves(int from, int to) const;
  // What rewriting columns [from, to) of a terminal row costs, when that is less than
  // `limit`; nothing when it is not, or a cell there is not yet as the screen has it.
  std::optional<std::size_t> rewrite_cost(int row, int from, int to, const console::TextScreen& s,
                                          std::size_t limit) const;

  const Presenter& p_;
  const TerminalState& t_;
  const ShownScreen& want_;
  const int first_;
};

}  // namespace terminal
