// The row writer: scrolls by region, rows by runs, blanks erased where erasing is shorter.
#include "terminal/row_writer.h"

#include <algorithm>
#include <cstring>

#include "console/key_path.h"
#include "terminal/line_drawing.h"
#include "terminal/sequences.h"

namespace terminal {
namespace {

constexpr std::string_view kEraseLine = "\x1b[K";  // EL: to the row's end

}  // namespace

CONSOLE_KEY_PATH bool full_width(const console::Rect& r) {
  return r.left == 0 && r.right == console::kColumns - 1 && r.top >= 0 &&
         r.bottom < console::kRows && r.top <= r.bottom;
}

CONSOLE_KEY_PATH bool full_width_scroll(const ScrollHint& h) {
  return full_width(h.rect) && h.lines >= 1 && h.lines <= h.rect.bottom - h.rect.top;
}

CONSOLE_KEY_PATH void Presenter::RowWriter::scroll(const std::vector<ScrollHint>& hints,
                                                   const console::TextScreen& s) {
  std::optional<int> last_in;
  for (const ScrollHint& hint : hints) {
    if (!full_width_scroll(hint)) continue;
    // Rows above the terminal's top (the credit row of a 24-row terminal) are not on
    // it: the scroll there is of the rows it shows, and what enters is painted.
    ScrollHint h = hint;
    h.rect.top = std::max(h.rect.top, first_);
    if (h.lines > h.rect.bottom - h.rect.top) continue;
    const Region region{h.rect.top - first_, h.rect.bottom - first_};
    // The region spans the terminal's full width and many terminals fill the row it
    // brings in with the current background: beyond column 80 that must be the default.
    if (p_.size_.columns > console::kColumns && t_.pen) {
      out_ += "\x1b[m";
      t_.pen.reset();
    }
    if (t_.region != region) {
      out_ +=
          "\x1b[" + std::to_string(region.top + 1) + ";" + std::to_string(region.bottom + 1) + "r";
      t_.region = region;
      t_.cursor.reset();  // DECSTBM homes the cursor
      t_.cursor_row.reset();
    }
    const int row = h.up ? region.bottom : region.top;
    to_row(row);
    // At the bottom margin LF scrolls the region as IND does, in one byte.
    for (int k = 0; k < h.lines; ++k) out_ += h.up ? "\n" : kReverseIndex;
    shift_model(h);
    last_in = row;
  }
  if (!last_in) return;
  // The row the last scroll brought in is painted while the cursor stands on it.
  paint_row(s, *last_in + first_);
  drew_ = true;
}

CONSOLE_KEY_PATH bool Presenter::RowWriter::paint(const console::TextScreen& s, std::size_t limit) {
  for (int r = first_; r < console::kRows; ++r) {
    if (out_.size() >= limit) return false;
    paint_row(s, r);
  }
  if (t_.line_drawing) line_drawing_off();
  return true;
}

CONSOLE_KEY_PATH void Presenter::RowWriter::paint_row(const console::TextScreen& s, int r) {
  const auto& row = want_[r];
  // Shown has no padding: whole rows compare as bytes.
  static_assert(sizeof(Shown) == 3);
  if (std::memcmp(t_.cells[r].data(), row.data(), sizeof row) == 0) return;
  last_change_ = console::kColumns - 1;
  while (t_.cells[r][last_change_] == row[last_change_]) --last_change_;
  for (int c = 0; c <= last_change_;) {
    const Shown want = row[c];
    if (t_.cells[r][c] == want) {
      ++c;
      continue;
    }
    int end = c + 1;
    int changed_end = c + 1;
    for (; end < console::kColumns && row[end] == want; ++end)
      if (t_.cells[r][end] != want) changed_end = end + 1;
    // The common case, one glyph of text between others: no repeat, erase or change of
    // set can be shorter than writing it, so none is weighed.
    if (end == c + 1 && end < console::kColumns && !t_.line_drawing && !p_.is_blank(want) &&
        p_.glyphs_[want.glyph].line_drawing == 0) {
      move_to(r - first_, c, s);
      put(s.at(r, c), r, c);
      ++c;
      c = put_text(s, r, c);
      continue;
    }
    const int from = end == console::kColumns ? tail_start(s, r, c, changed_end, want) : c;
    move_to(r - first_, from, s);
    c = write_run(s, r, from, changed_end, end);
  }
}

CONSOLE_KEY_PATH int Presenter::RowWriter::put_text(const console::TextScreen& s, int r, int c) {
  // The glyphs that paint_row would write one by one through put(), each changed, in the
  // pen set, neither blank nor repeated nor in the line-drawing set: text, which is
  // most of what a frame writes, goes out here without put()'s weighing.
  const auto& row = want_[r];
  auto& shows = t_.cells[r];
  const int start = c;
  for (; c <= last_change_ && c + 1 < console::kColumns; ++c) {
    const Shown want = row[c];
    const console::Cell& cell = s.at(r, c);
    const Glyph& g = p_.glyphs_[cell.ch];
    if (shows[c] == want || row[c + 1] == want || p_.is_blank(want) || g.line_drawing != 0 ||
        t_.pen != cell.attr)
      break;
    out_.append(g.bytes.data(), g.size);
    shows[c] = want;
  }
  if (c != start) t_.cursor = console::Position{r - first_, c};
  return c;
}

CONSOLE_KEY_PATH void Presenter::RowWriter::paint_cursor_row(const std::vector<ScrollHint>& hints,
                                                             const console::TextScreen& s) {
  const std::optional<int> at = moves_.current_row();
  if (!at || *at + first_ >= console::kRows) return;
  const int r = *at + first_;
  for (const ScrollHint& h : hints)
    if (full_width_scroll(h) && r >= h.rect.top && r <= h.rect.bottom) return;
  paint_row(s, r);
}

CONSOLE_KEY_PATH void Presenter::RowWriter::place_cursor(const console::TextScreen& s) {
  const int row = std::clamp(s.cursor().row, first_, console::kRows - 1) - first_;
  const int column = std::clamp(s.cursor().column, 0, console::kColumns - 1);
  if (t_.cursor == console::Position{row, column}) return;
  // Back where the cursor was saved by DECRC, in two bytes; the pen comes back with it.
  if (t_.saved && t_.saved->at == console::Position{row, column} &&
      moves_.cheapest(row, column, s).cost > kRestoreCursor.size()) {
    out_ += kRestoreCursor;
    t_.cursor = t_.saved->at;
    t_.cursor_row.reset();
    t_.pen = t_.saved->pen;
    return;
  }
  move_to(row, column, s);
}

CONSOLE_KEY_PATH bool Presenter::RowWriter::erasable(const Shown& blank) const {
  if (caps_.colours == ColourMode::kMonochrome) return blank.attr == 0x00;
  return caps_.erase_in_background;
}

CONSOLE_KEY_PATH bool Presenter::RowWriter::erases_line(const Shown& blank) const {
  return p_.is_blank(blank) && erasable(blank) && caps_.erase_line &&
         p_.size_.columns == console::kColumns;
}

CONSOLE_KEY_PATH int Presenter::RowWriter::tail_start(const console::TextScreen& s, int r, int c,
                                                      int changed_end, const Shown& want) const {
  if (!erases_line(want)) return c;
  int first = c;
  while (first > 0 && want_[r][first - 1] == want) --first;
  const int row = r - first_;
  // A move, then the blanks as spaces or by EL, whichever is shorter.
  const auto cost = [&](int from) {
    return moves_.cost(row, from, s) + std::min<std::size_t>(changed_end - from, kEraseLine.size());
  };
  int best = c;
  std::size_t best_cost = cost(c);
  const auto consider = [&](int from) {
    if (from < first || from >= c) return;
    if (const std::size_t here = cost(from); here < best_cost) best = from, best_cost = here;
  };
  if (t_.cursor && t_.cursor->row == row) consider(t_.cursor->column);
  consider(first);
  return best;
}

CONSOLE_KEY_PATH void Presenter::RowWriter::to_row(int row) {
  if (moves_.current_row() == row) return;
  std::string best = moves_.movement(row, 0);
  int column = 0;
  if (t_.cursor) {
    std::string stay = moves_.movement(row, t_.cursor->column);
    if (stay.size() < best.size()) best = std::move(stay), column = t_.cursor->column;
  }
  out_ += best;
  t_.cursor = console::Position{row, column};
  t_.cursor_row.reset();
}

CONSOLE_KEY_PATH int Presenter::RowWriter::write_run(const console::TextScreen& s, int r, int from,
                                                     int to, int end) {
  const console::Cell& cell = s.at(r, from);
  const Shown want = want_[r][from];
  const Glyph& glyph = p_.glyphs_[cell.ch];
  const Pen pen = p_.pen_for(t_.pen, cell);
  const std::size_t pen_cost = pen == t_.pen ? 0 : p_.sgr(t_.pen, *pen).size();
  const int n = to - from;
  // A glyph of the line-drawing set goes in it where the set is on, or where turning it on
  // pays; there its one byte is ASCII, which any terminal with REP repeats.
  const bool in_set = glyph.line_drawing != 0 &&
                      (t_.line_drawing || (caps_.line_drawing && line_drawing_pays(r, from)));
  const std::size_t switch_cost = in_set && !t_.line_drawing ? line_drawing_on_cost()
                                  : !in_set && t_.line_drawing && !same_in_line_drawing(glyph.code)
                                      ? line_drawing_off_cost()
                                      : 0;
  const std::size_t size = in_set ? 1 : glyph.size;
  const bool repeatable = in_set || glyph.code < caps_.repeat_below;
  enum class Way { kWrite, kEraseLine, kEraseCharacters, kRepeat } way = Way::kWrite;
  std::size_t best = pen_cost + switch_cost + static_cast<std::size_t>(n) * size;
  const auto consider = [&best, &way](Way w, std::size_t cost) {
    if (cost < best) best = cost, way = w;
  };
  if (p_.is_blank(want) && erasable(want)) {
    if (end == console::kColumns && erases_line(want))
      consider(Way::kEraseLine, pen_cost + kEraseLine.size());
    // ECH leaves the cursor where it was: a later change on the row pays to move on.
    if (caps_.erase_characters)
      consider(Way::kEraseCharacters,
               pen_cost + csi_count_size(n) + (last_change_ >= to ? csi_count_size(n) : 0));
  }
  if (caps_.repeat && n >= 2 && repeatable)
    consider(Way::kRepeat, pen_cost + switch_cost + size + csi_count_size(n - 1));

  if (in_set && !t_.line_drawing && (way == Way::kWrite || way == Way::kRepeat)) line_drawing_on();
  switch (way) {
    case Way::kWrite:
      for (int c = from; c < to; ++c) put(s.at(r, c), r, c);
      return to;
    case Way::kRepeat:
      put(cell, r, from);
      out_ += csi_count(n - 1, 'b');
      for (int c = from + 1; c < to; ++c) t_.cells[r][c] = want;
      advance_cursor(r, to - 1);
      return to;
    case Way::kEraseLine:
    case Way::kEraseCharacters: {
      if (pen != t_.pen) out_ += p_.sgr(t_.pen, *pen);
      t_.pen = pen;
      const int stop = way == Way::kEraseLine ? console::kColumns : to;
      out_ += way == Way::kEraseLine ? std::string(kEraseLine) : csi_count(n, 'X');
      for (int c = from; c < stop; ++c) t_.cells[r][c] = want;
      drew_ = true;
      rows_drawn_ |= 1u << r;
      return stop;
    }
  }
  return to;
}

CONSOLE_KEY_PATH void Presenter::RowWriter::shift_model(const ScrollHint& h) {
  auto& cells = t_.cells;
  // A terminal that erases in the current background fills a new row with blanks in
  // it (in colour; monochrome's reverse video is not a background); what others fill
  // it with varies, so there it is left unknown and painted.
  std::array<Shown, console::kColumns> fresh{};
  if (caps_.erase_in_background && caps_.colours != ColourMode::kMonochrome && t_.pen)
    fresh.fill(Shown{p_.blank_glyph_, blank_background(*t_.pen, caps_.colours), true});
  const console::RowsIn in = console::move_kept_rows(cells.rows(), h.rect, h.lines, h.up);
  for (int row = in.first; row < in.first + in.count; ++row) cells[row] = fresh;
}

CONSOLE_KEY_PATH void Presenter::RowWriter::put(const console::Cell& cell, int r, int c) {
  const Pen pen = p_.pen_for(t_.pen, cell);
  if (pen != t_.pen) out_ += p_.sgr(t_.pen, *pen);
  t_.pen = pen;
  const Glyph& g = p_.glyphs_[cell.ch];
  if (!t_.line_drawing) {
    // Most glyphs are one byte: push_back stays inline where append would not.
    if (g.size == 1) {
      out_.push_back(g.bytes[0]);
    } else {
      out_.append(g.bytes.data(), g.size);
    }
  } else if (g.line_drawing != 0) {
    out_ += g.line_drawing;
  } else {
    if (!same_in_line_drawing(g.code)) line_drawing_off();
    out_.append(g.bytes.data(), g.size);
  }
  t_.cells[r][c] = want_[r][c];  // the cell's shown form, looked up once a frame
  advance_cursor(r, c);
  drew_ = true;
  rows_drawn_ |= 1u << r;
}

bool Presenter::RowWriter::line_drawing_pays(int r, int from) const {
  const auto& row = want_[r];
  const auto& shows = t_.cells[r];
  // A run of k glyphs costs the glyph and REP, or the glyph k times, whichever is less.
  const auto run_cost = [this](std::size_t size, int k, bool repeatable) {
    const std::size_t each = size * static_cast<std::size_t>(k);
    if (!caps_.repeat || !repeatable || k < 2) return each;
    return std::min(each, size + csi_count_size(k - 1));
  };
  std::size_t saved = 0;
  bool to_the_end = true;  // nothing on the row turns the set off again
  for (int c = from; c <= last_change_;) {
    const Glyph& g = p_.glyphs_[row[c].glyph];
    if (shows[c] == row[c] || (g.line_drawing == 0 && same_in_line_drawing(g.code))) {
      ++c;
      continue;
    }
    if (g.line_drawing == 0) {
      to_the_end = false;
      break;
    }
    int end = c + 1;
    while (end <= last_change_ && row[end] == row[c] && shows[end] != row[end]) ++end;
    const int k = end - c;
    saved += run_cost(g.size, k, g.code < caps_.repeat_below) - run_cost(1, k, true);
    c = end;
  }
  // Even at no gain on this row, a set still on at its end may carry the next row's box
  // glyphs (a table's left edge) for one byte each.
  const std::size_t cost = line_drawing_on_cost() + line_drawing_off_cost();
  return saved > cost || (saved == cost && to_the_end);
}

std::size_t Presenter::RowWriter::line_drawing_on_cost() const {
  if (caps_.line_drawing_form != LineDrawing::kShift) return kLineDrawingInG0.size();
  return kShiftOut.size() + (t_.line_drawing_ready ? 0 : kLineDrawingInG1.size());
}

std::size_t Presenter::RowWriter::line_drawing_off_cost() const {
  return caps_.line_drawing_form == LineDrawing::kShift ? kShiftIn.size() : kAsciiInG0.size();
}

void Presenter::RowWriter::line_drawing_on() {
  if (caps_.line_drawing_form == LineDrawing::kShift) {
    if (!t_.line_drawing_ready) {
      out_ += kLineDrawingInG1;
      t_.line_drawing_ready = true;
      // DECRC brings back the character sets DECSC saved: a save from before would
      // take G1's set away again, so the cursor is saved anew.
      t_.saved.reset();
    }
    out_ += kShiftOut;
  } else {
    out_ += kLineDrawingInG0;
  }
  t_.line_drawing = true;
}

void Presenter::RowWriter::line_drawing_off() {
  out_ += caps_.line_drawing_form == LineDrawing::kShift ? kShiftIn : kAsciiInG0;
  t_.line_drawing = false;
}

CONSOLE_KEY_PATH void Presenter::RowWriter::move_elsewhere(int row, int column,
                                                           const console::TextScreen& s) {
  if (rewrite_short_gap(row, column, s)) return;
  const CursorMoves::Move move = moves_.cheapest(row, column, s);
  out_ += move.lead;
  t_.cursor_row.reset();
  if (!move.rewrite_from) {
    t_.cursor = console::Position{row, column};
    return;
  }
  t_.cursor = console::Position{row, *move.rewrite_from};
  for (int c = *move.rewrite_from; c < column; ++c) put(s.at(row + first_, c), row + first_, c);
}

CONSOLE_KEY_PATH bool Presenter::RowWriter::rewrite_short_gap(int row, int column,
                                                              const console::TextScreen& s) {
  // No move along a row is shorter than three bytes (CUF), nor four for two or three
  // columns: up to three unchanged one-byte cells in the same pen are cheaper rewritten,
  // as cheapest() would find after weighing every move.
  if (!t_.cursor || t_.cursor->row != row) return false;
  const int from = t_.cursor->column;
  if (from >= column || column - from > 3) return false;
  const int r = row + first_;
  for (int c = from; c < column; ++c) {
    const console::Cell& cell = s.at(r, c);
    if (t_.cells[r][c] != want_[r][c] || p_.glyphs_[cell.ch].size != 1 ||
        p_.pen_for(t_.pen, cell) != t_.pen)
      return false;
  }
  t_.cursor_row.reset();
  for (int c = from; c < column; ++c) put(s.at(r, c), r, c);
  return true;
}

}  // namespace terminal
