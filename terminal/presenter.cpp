// The presenter's frames: full paints, diffs against the terminal model, scrolls and the notice.
#include "terminal/presenter.h"

#include <algorithm>
#include <cstdlib>

#include "console/cp437.h"
#include "console/utf8.h"

namespace terminal {
namespace {

constexpr std::string_view kSyncBegin = "\x1b[?2026h";  // synchronized update: hold the display
constexpr std::string_view kSyncEnd = "\x1b[?2026l";
// No scroll region (one may be left from before), autowrap off (writing the last column
// must never scroll), default colours, erase all: erasing in default colours because tmux
// and kitty erase to the default background.
constexpr std::string_view kEraseAll = "\x1b[r\x1b[?7l\x1b[m\x1b[2J";
// RI, ESC M; a scroll up is LF at the region's bottom margin.
constexpr std::string_view kReverseIndex = "\x1bM";
constexpr std::string_view kEraseLine = "\x1b[K";  // EL: to the row's end
// DECSC and DECRC: the cursor's place and pen, saved and brought back.
constexpr std::string_view kSaveCursor = "\x1b\x37";     // ESC 7
constexpr std::string_view kRestoreCursor = "\x1b\x38";  // ESC 8

// CSI with one count that defaults to 1: CUU, CUD, CUF, CUB.
std::string csi_count(int n, char final) {
  return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
}

// The length of csi_count(n, final).
std::size_t csi_count_size(int n) {
  return n == 1 ? 3 : n < 10 ? 4 : n < 100 ? 5 : 3 + std::to_string(n).size();
}

// CUP to a zero-based row and column, with the parameters that default left out.
std::string cup(int row, int column) {
  if (column == 0) return row == 0 ? "\x1b[H" : "\x1b[" + std::to_string(row + 1) + "H";
  return "\x1b[" + std::to_string(row + 1) + ";" + std::to_string(column + 1) + "H";
}

// A terminal scroll region spans the terminal's whole width, so only a scroll of whole
// screen rows can be one; a count of the rect's height or more is a clear.
bool full_width(const console::Rect& r) {
  return r.left == 0 && r.right == console::kColumns - 1 && r.top >= 0 &&
         r.bottom < console::kRows && r.top <= r.bottom;
}

bool full_width_scroll(const ScrollHint& h) {
  return full_width(h.rect) && h.lines >= 1 && h.lines <= h.rect.bottom - h.rect.top;
}

// Code points that a terminal would act on instead of showing.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF;
}

std::array<char, 4> utf8(char32_t c, std::uint8_t& size) {
  const std::string bytes = console::utf8(c);
  std::array<char, 4> b{};
  std::copy(bytes.begin(), bytes.end(), b.begin());
  size = static_cast<std::uint8_t>(bytes.size());
  return b;
}

}  // namespace

GlyphMode glyph_mode_for(std::string_view name) {
  std::string folded;
  for (const char c : name)
    if (c != '-' && c != '_') folded += static_cast<char>(c | 0x20);
  return folded.find("utf8") != std::string::npos ? GlyphMode::kUtf8 : GlyphMode::kAscii;
}

// Writes one frame's changes into `out` and keeps `terminal` what the terminal will
// show once it has read them.
class Presenter::FrameWriter {
 public:
  FrameWriter(const Presenter& p, TerminalState& terminal, std::string& out,
              const ShownScreen& want)
      : p_(p),
        caps_(p.capabilities_),
        t_(terminal),
        out_(out),
        want_(want),
        first_(p.first_row()) {}

  bool drew() const { return drew_; }

  // The full-width scrolls among the hints, each as LF at the bottom margin or reverse
  // index (RI) at the top one of a scroll region (DECSTBM) over its rows. Both are
  // VT100: the Linux console has no SU and SD. The region stays set after the frame, so
  // that the next scroll of the same rows needs no region set and reset.
  void scroll(const std::vector<ScrollHint>& hints, const console::TextScreen& s) {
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
        out_ += "\x1b[" + std::to_string(region.top + 1) + ";" + std::to_string(region.bottom + 1) +
                "r";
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

  void paint(const console::TextScreen& s) {
    for (int r = first_; r < console::kRows; ++r) paint_row(s, r);
  }

  // Screen row r's changed cells, a run of cells that show the same at a time.
  void paint_row(const console::TextScreen& s, int r) {
    const auto& row = want_[r];
    if (t_.cells[r] == row) return;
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
      const int from = end == console::kColumns ? tail_start(s, r, c, changed_end, want) : c;
      move_to(r - first_, from, s);
      c = write_run(s, r, from, changed_end, end);
    }
  }

  // The row the cursor stands on, before anything else: its changes need no move away
  // and back, and find the pen that DECRC brought back. Not a row a scroll will move.
  void paint_cursor_row(const std::vector<ScrollHint>& hints, const console::TextScreen& s) {
    const std::optional<int> at = current_row();
    if (!at || *at + first_ >= console::kRows) return;
    const int r = *at + first_;
    for (const ScrollHint& h : hints)
      if (full_width_scroll(h) && r >= h.rect.top && r <= h.rect.bottom) return;
    paint_row(s, r);
  }

  void place_cursor(const console::TextScreen& s) {
    const int row = std::clamp(s.cursor().row, first_, console::kRows - 1) - first_;
    const int column = std::clamp(s.cursor().column, 0, console::kColumns - 1);
    if (t_.cursor == console::Position{row, column}) return;
    // Back where the cursor was saved by DECRC, in two bytes; the pen comes back with it.
    if (t_.saved && t_.saved->at == console::Position{row, column} &&
        cheapest_move(row, column, s).cost > kRestoreCursor.size()) {
      out_ += kRestoreCursor;
      t_.cursor = t_.saved->at;
      t_.cursor_row.reset();
      t_.pen = t_.saved->pen;
      return;
    }
    move_to(row, column, s);
  }

 private:
  bool is_blank(const Shown& shown) const { return shown.glyph == p_.blank_glyph_; }

  // The pen a cell is written in. A blank needs only its background: the pen keeps its
  // foreground (and blink, which a blank does not show) when only those differ.
  Pen pen_for(Pen pen, const console::Cell& cell) const {
    if (!is_blank(p_.shown(cell))) return cell.attr;
    const ColourMode mode = caps_.colours;
    if (pen && blank_background(*pen, mode) == blank_background(cell.attr, mode)) return pen;
    return pen ? static_cast<std::uint8_t>((*pen & 0x8F) | (cell.attr & 0x70)) : cell.attr;
  }

  // Whether a blank can be made by erasing: where the terminal erases in the current
  // background, or in monochrome, where a blank that is not in reverse video is what
  // erasing in the default colours gives.
  bool erasable(const Shown& blank) const {
    if (caps_.colours == ColourMode::kMonochrome) return blank.attr == 0x00;
    return caps_.erase_in_background;
  }

  // Whether EL can make a row's blank tail: it erases to the terminal's margin, so only
  // on a terminal as wide as the screen.
  bool erases_line(const Shown& blank) const {
    return is_blank(blank) && erasable(blank) && caps_.erase_line &&
           p_.size_.columns == console::kColumns;
  }

  // Where to start a row's blank tail, whose first changed cell is column c: the blanks
  // before it that the terminal already shows may be erased again, and an earlier
  // column may be cheaper to reach (the cursor may stand there, or CR reaches column 0).
  int tail_start(const console::TextScreen& s, int r, int c, int changed_end,
                 const Shown& want) const {
    if (!erases_line(want)) return c;
    int first = c;
    while (first > 0 && want_[r][first - 1] == want) --first;
    const int row = r - first_;
    // A move, then the blanks as spaces or by EL, whichever is shorter.
    const auto cost = [&](int from) {
      return move_cost(row, from, s) + std::min<std::size_t>(changed_end - from, kEraseLine.size());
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

  // Puts the cursor on a terminal row, in the column that is cheapest to reach.
  void to_row(int row) {
    if (current_row() == row) return;
    std::string best = movement(row, 0);
    int column = 0;
    if (t_.cursor) {
      std::string stay = movement(row, t_.cursor->column);
      if (stay.size() < best.size()) best = std::move(stay), column = t_.cursor->column;
    }
    out_ += best;
    t_.cursor = console::Position{row, column};
    t_.cursor_row.reset();
  }

  // Writes columns [from, to) of screen row r, which all show the same as `from`, and
  // may cover the cells up to `end` that show it too; the cursor stands at `from`.
  // Gives the column to go on from.
  int write_run(const console::TextScreen& s, int r, int from, int to, int end) {
    const console::Cell& cell = s.at(r, from);
    const Shown want = want_[r][from];
    const Glyph& glyph = p_.glyphs_[cell.ch];
    const Pen pen = pen_for(t_.pen, cell);
    const std::size_t pen_cost = pen == t_.pen ? 0 : sgr_change(t_.pen, *pen, caps_.colours).size();
    const int n = to - from;
    enum class Way { kWrite, kEraseLine, kEraseCharacters, kRepeat } way = Way::kWrite;
    std::size_t best = pen_cost + static_cast<std::size_t>(n) * glyph.size;
    const auto consider = [&best, &way](Way w, std::size_t cost) {
      if (cost < best) best = cost, way = w;
    };
    if (is_blank(want) && erasable(want)) {
      if (end == console::kColumns && erases_line(want))
        consider(Way::kEraseLine, pen_cost + kEraseLine.size());
      // ECH leaves the cursor where it was: a later change on the row pays to move on.
      if (caps_.erase_characters)
        consider(Way::kEraseCharacters,
                 pen_cost + csi_count_size(n) + (last_change_ >= to ? csi_count_size(n) : 0));
    }
    if (caps_.repeat && n >= 2 && (glyph.size == 1 || caps_.repeat_beyond_ascii))
      consider(Way::kRepeat, pen_cost + glyph.size + csi_count_size(n - 1));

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
        if (pen != t_.pen) out_ += sgr_change(t_.pen, *pen, caps_.colours);
        t_.pen = pen;
        const int stop = way == Way::kEraseLine ? console::kColumns : to;
        out_ += way == Way::kEraseLine ? std::string(kEraseLine) : csi_count(n, 'X');
        for (int c = from; c < stop; ++c) t_.cells[r][c] = want;
        drew_ = true;
        return stop;
      }
    }
    return to;
  }

  void shift_model(const ScrollHint& h) {
    auto& cells = t_.cells;
    const int top = h.rect.top;
    const int bottom = h.rect.bottom;
    // A terminal that erases in the current background fills a new row with blanks in
    // it (in colour; monochrome's reverse video is not a background); what others fill
    // it with varies, so there it is left unknown and painted.
    std::array<Shown, console::kColumns> fresh{};
    if (caps_.erase_in_background && caps_.colours != ColourMode::kMonochrome && t_.pen)
      fresh.fill(Shown{p_.blank_glyph_, blank_background(*t_.pen, caps_.colours), true});
    for (int k = 0; k <= bottom - top; ++k) {
      const int row = h.up ? top + k : bottom - k;
      const int source = h.up ? row + h.lines : row - h.lines;
      cells[row] = source >= top && source <= bottom ? cells[source] : fresh;
    }
  }

  // Writes a cell at the cursor; screen row r, column c.
  void put(const console::Cell& cell, int r, int c) {
    const Pen pen = pen_for(t_.pen, cell);
    if (pen != t_.pen) out_ += sgr_change(t_.pen, *pen, caps_.colours);
    t_.pen = pen;
    const Glyph& g = p_.glyphs_[cell.ch];
    out_.append(g.bytes.data(), g.size);
    t_.cells[r][c] = p_.shown(cell);
    advance_cursor(r, c);
    drew_ = true;
  }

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
  // from the cursor or from the row's start.
  void move_to(int row, int column, const console::TextScreen& s) {
    if (t_.cursor == console::Position{row, column}) return;
    const Move move = cheapest_move(row, column, s);
    out_ += move.lead;
    t_.cursor_row.reset();
    if (!move.rewrite_from) {
      t_.cursor = console::Position{row, column};
      return;
    }
    t_.cursor = console::Position{row, *move.rewrite_from};
    for (int c = *move.rewrite_from; c < column; ++c) put(s.at(row + first_, c), row + first_, c);
  }

  // The bytes move_to would send to reach a terminal row and column.
  std::size_t move_cost(int row, int column, const console::TextScreen& s) const {
    if (t_.cursor == console::Position{row, column}) return 0;
    return cheapest_move(row, column, s).cost;
  }

  // A way to a cell: control bytes, then perhaps a rewrite of the cells from a column on.
  struct Move {
    std::string lead;
    std::optional<int> rewrite_from;
    std::size_t cost = 0;
  };
  Move cheapest_move(int row, int column, const console::TextScreen& s) const {
    std::string control = movement(row, column);
    Move best{control, std::nullopt, control.size()};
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
    return best;
  }

  std::optional<int> current_row() const {
    return t_.cursor ? std::optional<int>(t_.cursor->row) : t_.cursor_row;
  }

  // The shortest control sequence from the cursor to a terminal row and column: CUP, CR,
  // CUF and CUB along the row, LF or RI to the next row or the one before, CUU and CUD in
  // the same column. None of them may cross a margin of the scroll region or scroll.
  std::string movement(int row, int column) const {
    std::string best = cup(row, column);
    const auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    const std::string from_left = column == 0 ? std::string() : csi_count(column, 'C');
    if (const std::optional<int> at_row = current_row()) {
      if (*at_row == row) consider("\r" + from_left);
      if (*at_row + 1 == row && line_feed_moves(*at_row)) {
        consider("\r\n" + from_left);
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

  // LF from a terminal row reaches the next one without scrolling: not at the region's
  // bottom margin (the next row exists wherever a move aims at it).
  bool line_feed_moves(int row) const { return !t_.region || row != t_.region->bottom; }
  // RI likewise reaches the row above: not at the top margin, nor at the screen's top.
  bool reverse_index_moves(int row) const {
    return row > 0 && (!t_.region || row != t_.region->top);
  }
  // CUU and CUD stop at a margin they meet from inside the region.
  bool vertical_moves(int from, int to) const {
    if (!t_.region) return true;
    if (to > from) return !(from <= t_.region->bottom && t_.region->bottom < to);
    return !(to < t_.region->top && t_.region->top <= from);
  }

  // What rewriting columns [from, to) of a terminal row costs, when that is less than
  // `limit`; nothing when it is not, or a cell there is not yet as the screen has it.
  std::optional<std::size_t> rewrite_cost(int row, int from, int to, const console::TextScreen& s,
                                          std::size_t limit) const {
    std::size_t cost = 0;
    Pen pen = t_.pen;
    for (int c = from; c < to; ++c) {
      const console::Cell& cell = s.at(row + first_, c);
      if (t_.cells[row + first_][c] != want_[row + first_][c]) return std::nullopt;
      const Pen next = pen_for(pen, cell);
      if (next != pen) cost += sgr_change(pen, *next, caps_.colours).size();
      cost += p_.glyphs_[cell.ch].size;
      pen = next;
      if (cost >= limit) return std::nullopt;
    }
    return cost;
  }

  // CUF or CUB from one column to another on the same row; nothing when they agree.
  static std::string horizontal(int from, int to) {
    if (from == to) return {};
    return to > from ? csi_count(to - from, 'C') : csi_count(from - to, 'D');
  }

  const Presenter& p_;
  const Capabilities& caps_;
  TerminalState& t_;
  std::string& out_;
  const ShownScreen& want_;
  const int first_;
  bool drew_ = false;
  // The last column of the row paint_row is on where the terminal showed otherwise when
  // the row began; no later column changes.
  int last_change_ = -1;
};

Presenter::Presenter(GlyphMode glyphs, const Capabilities& capabilities, TerminalSize size)
    : capabilities_(capabilities), size_(size) {
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[b];
    const auto byte = static_cast<std::uint8_t>(b);
    if (glyphs == GlyphMode::kUtf8) {
      const char32_t c = console::glyph(byte);
      g.bytes = utf8(is_control(c) ? U'?' : c, g.size);
    } else {
      const char c = console::ascii_fallback(byte);
      g.bytes[0] = c >= 0x20 && c < 0x7F ? c : '?';
      g.size = 1;
    }
    // Bytes with the same glyph show the same: the diff need not tell them apart.
    g.shown = byte;
    for (int o = 0; o < b; ++o) {
      if (glyphs_[o].size == g.size && glyphs_[o].bytes == g.bytes) {
        g.shown = static_cast<std::uint8_t>(o);
        break;
      }
    }
  }
  blank_glyph_ = glyphs_[' '].shown;
}

Presenter::Shown Presenter::shown(const console::Cell& cell) const {
  const std::uint8_t glyph = glyphs_[cell.ch].shown;
  // A blank shows only its background: its foreground need never be sent.
  if (glyph == blank_glyph_)
    return {glyph, blank_background(cell.attr, capabilities_.colours), true};
  return {glyph, cell.attr, true};
}

void Presenter::repaint_all() { repaint_ = true; }

std::string Presenter::hand_back() {
  if (!terminal_.region) return {};
  std::string out = "\x1b[r";  // homes the cursor: it goes back where the frame left it
  terminal_.region.reset();
  if (terminal_.cursor) {
    out += cup(terminal_.cursor->row, terminal_.cursor->column);
  } else {
    terminal_.cursor = console::Position{0, 0};
    terminal_.cursor_row.reset();
  }
  return out;
}

void Presenter::resize(TerminalSize size) {
  if (size == size_) return;
  size_ = size;
  repaint_ = true;
}

void Presenter::note_scroll(const ScrollHint& hint) { hints_.push_back(hint); }

int Presenter::first_row() const { return size_.rows == console::kRows - 1 ? 1 : 0; }

bool Presenter::fits() const {
  return size_.rows >= console::kRows - 1 && size_.columns >= console::kColumns;
}

Presenter::Draft Presenter::draft(TerminalState from, std::string_view lead,
                                  const std::vector<ScrollHint>& scrolls,
                                  const console::TextScreen& screen) const {
  Draft d{std::move(from), std::string(lead), false};
  FrameWriter writer(*this, d.terminal, d.body, wanted_);
  writer.paint_cursor_row(scrolls, screen);
  writer.scroll(scrolls, screen);
  writer.paint(screen);
  writer.place_cursor(screen);
  d.drew = writer.drew() || !lead.empty();
  return d;
}

std::optional<ScrollHint> Presenter::find_shift(const console::Rect& rect) const {
  const int top = std::max(rect.top, first_row());
  const int bottom = rect.bottom;
  if (bottom - top < 1) return std::nullopt;
  // Each row as one hash; a row the terminal does not know has none and never matches.
  std::array<std::optional<std::uint64_t>, console::kRows> before{};
  std::array<std::uint64_t, console::kRows> after{};
  for (int r = top; r <= bottom; ++r) {
    std::uint64_t old_hash = 14695981039346656037u;
    std::uint64_t new_hash = 14695981039346656037u;
    bool known = true;
    for (int c = 0; c < console::kColumns; ++c) {
      const Shown was = terminal_.cells[r][c];
      const Shown now = wanted_[r][c];
      known = known && was.known;
      old_hash = (old_hash ^ (was.glyph | was.attr << 8)) * 1099511628211u;
      new_hash = (new_hash ^ (now.glyph | now.attr << 8)) * 1099511628211u;
    }
    if (known) before[r] = old_hash;
    after[r] = new_hash;
  }
  // The shift that brings the most rows into place that are not in place already;
  // the shortest one of those.
  int best_shift = 0;
  int best_gain = 0;
  for (int distance = 1; distance <= bottom - top; ++distance) {
    for (const int shift : {distance, -distance}) {
      int gain = 0;
      for (int r = top; r <= bottom; ++r) {
        const int source = r + shift;
        if (source < top || source > bottom || before[source] != after[r]) continue;
        if (before[r] != after[r]) ++gain;
      }
      if (gain > best_gain) best_gain = gain, best_shift = shift;
    }
  }
  if (best_gain == 0) return std::nullopt;
  return ScrollHint{{top, 0, bottom, console::kColumns - 1}, std::abs(best_shift), best_shift > 0};
}

std::string Presenter::frame(const console::TextScreen& screen) {
  std::vector<ScrollHint> hints;
  hints.swap(hints_);
  const bool synchronized = capabilities_.synchronized_output;
  if (!fits()) {
    if (notice_shown_ && !repaint_) return {};
    notice_shown_ = true;
    repaint_ = false;
    terminal_ = TerminalState{};
    last_cursor_.reset();
    const std::string body = notice();
    return synchronized ? std::string(kSyncBegin) + body + std::string(kSyncEnd) : body;
  }
  for (int r = 0; r < console::kRows; ++r)
    for (int c = 0; c < console::kColumns; ++c) wanted_[r][c] = shown(screen.at(r, c));
  Draft best;
  if (repaint_ || notice_shown_) {
    repaint_ = false;
    notice_shown_ = false;
    best = draft(TerminalState{}, kEraseAll, {}, screen);
  } else {
    // Scroll-or-repaint rule: make the frame without a terminal scroll, with the scrolls
    // the screen made, and with the shift found among the rows the screen redrew or
    // scrolled; send the shortest.
    best = draft(terminal_, {}, {}, screen);
    std::vector<std::vector<ScrollHint>> tries;
    if (capabilities_.scroll_region) {
      if (std::any_of(hints.begin(), hints.end(), full_width_scroll)) tries.push_back(hints);
      std::vector<console::Rect> searched;
      for (const ScrollHint& h : hints) {
        if (!full_width(h.rect) ||
            std::find(searched.begin(), searched.end(), h.rect) != searched.end())
          continue;
        searched.push_back(h.rect);
        if (const auto shift = find_shift(h.rect)) tries.push_back({*shift});
      }
    }
    for (const auto& scrolls : tries) {
      Draft scrolled = draft(terminal_, {}, scrolls, screen);
      if (scrolled.body.size() < best.body.size()) best = std::move(scrolled);
    }
  }
  terminal_ = best.terminal;
  if (!best.body.empty()) save_resting_cursor(screen, best.body);
  last_cursor_ = terminal_.cursor;
  // Nothing, or a cursor move: no update to hold back.
  if (!best.drew || !synchronized) return best.body;
  return std::string(kSyncBegin) + best.body + std::string(kSyncEnd);
}

// The viewer's cursor rests in one place between keys; saving it there makes every later
// frame's return a DECRC. The pen saved with it is that of the cell it rests on, so that
// a change next to the cursor (the status row's figures) finds its colours set.
void Presenter::save_resting_cursor(const console::TextScreen& screen, std::string& body) {
  if (!capabilities_.cursor_save || !terminal_.cursor || terminal_.cursor != last_cursor_) return;
  const console::Position at = *terminal_.cursor;
  if (terminal_.saved && terminal_.saved->at == at) return;
  const std::uint8_t attr = screen.at(at.row + first_row(), at.column).attr;
  if (terminal_.pen != attr) body += sgr_change(terminal_.pen, attr, capabilities_.colours);
  body += kSaveCursor;
  terminal_.pen = attr;
  terminal_.saved = SavedCursor{at, attr};
}

// "Please enlarge the window to 80 x 24 (now 70 x 25)", word-wrapped to the terminal.
std::string Presenter::notice() const {
  std::string out(kEraseAll);
  if (size_.rows < 1 || size_.columns < 1) return out;
  const std::string now =
      "(now " + std::to_string(size_.columns) + " x " + std::to_string(size_.rows) + ")";
  const std::string words[] = {"Please", "enlarge", "the", "window", "to", "80 x 24", now};
  std::vector<std::string> lines(1);
  for (const std::string& w : words) {
    if (!lines.back().empty() && lines.back().size() + 1 + w.size() > std::size_t(size_.columns))
      lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += w;
  }
  for (int i = 0; i < static_cast<int>(lines.size()) && i < size_.rows; ++i)
    out += cup(i, 0) + lines[i].substr(0, size_.columns);
  return out;
}

}  // namespace terminal
