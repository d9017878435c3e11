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
// Autowrap off (writing the last column must never scroll), default colours, erase all:
// erasing in default colours because tmux and kitty erase to the default background.
constexpr std::string_view kEraseAll = "\x1b[?7l\x1b[m\x1b[2J";
// RI, ESC M; a scroll up is LF at the region's bottom margin.
constexpr char kReverseIndex[] = {'\x1b', 'M', '\0'};

// CSI with one count that defaults to 1: CUU, CUD, CUF, CUB.
std::string csi_count(int n, char final) {
  return "\x1b[" + (n == 1 ? std::string() : std::to_string(n)) + final;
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
  FrameWriter(const Presenter& p, TerminalState& terminal, std::string& out)
      : p_(p), caps_(p.capabilities_), t_(terminal), out_(out), first_(p.first_row()) {}

  bool drew() const { return drew_; }

  // The full-width scrolls among the hints, each as LF at the bottom margin or reverse
  // index (RI) at the top one of a scroll region (DECSTBM) over its rows. Both are
  // VT100: the Linux console has no SU and SD.
  void scroll(const std::vector<ScrollHint>& hints, const console::TextScreen& s) {
    std::optional<std::pair<int, int>> region;  // terminal rows, top and bottom
    int last_in = 0;
    for (const ScrollHint& hint : hints) {
      if (!full_width_scroll(hint)) continue;
      // Rows above the terminal's top (the credit row of a 24-row terminal) are not on
      // it: the scroll there is of the rows it shows, and what enters is painted.
      ScrollHint h = hint;
      h.rect.top = std::max(h.rect.top, first_);
      if (h.lines > h.rect.bottom - h.rect.top) continue;
      const int top = h.rect.top - first_;
      const int bottom = h.rect.bottom - first_;
      if (!region) {
        // The region spans the terminal's full width and many terminals fill the row it
        // brings in with the current background: beyond column 80 that must be the default.
        if (p_.size_.columns > console::kColumns && t_.pen) {
          out_ += "\x1b[m";
          t_.pen.reset();
        }
      }
      if (region != std::pair{top, bottom}) {
        out_ += "\x1b[" + std::to_string(top + 1) + ";" + std::to_string(bottom + 1) + "r";
        t_.cursor.reset();  // DECSTBM homes the cursor
        t_.cursor_row.reset();
        region = std::pair{top, bottom};
      }
      const int row = h.up ? bottom : top;
      if (!t_.cursor || t_.cursor->row != row) {
        out_ += cup(row, 0);
        t_.cursor = console::Position{row, 0};
        t_.cursor_row.reset();
      }
      // At the bottom margin LF scrolls the region as IND does, in one byte.
      for (int k = 0; k < h.lines; ++k) out_ += h.up ? "\n" : kReverseIndex;
      shift_model(h);
      last_in = row;
    }
    if (!region) return;
    // The row the last scroll brought in is painted while the cursor stands on it,
    // before the region is reset; the paint stays on that row, so nothing scrolls.
    in_region_ = true;
    paint_row(s, last_in + first_);
    in_region_ = false;
    out_ += "\x1b[r";
    t_.cursor = console::Position{0, 0};  // DECSTBM homes the cursor
    t_.cursor_row.reset();
    drew_ = true;
  }

  void paint(const console::TextScreen& s) {
    for (int r = first_; r < console::kRows; ++r) paint_row(s, r);
  }

  // Screen row r's changed cells, a run of cells that show the same at a time.
  void paint_row(const console::TextScreen& s, int r) {
    for (int c = 0; c < console::kColumns;) {
      const Shown want = p_.shown(s.at(r, c));
      if (t_.cells[r][c] == want) {
        ++c;
        continue;
      }
      int end = c + 1;
      int changed_end = c + 1;
      for (; end < console::kColumns && p_.shown(s.at(r, end)) == want; ++end)
        if (t_.cells[r][end] != want) changed_end = end + 1;
      move_to(r - first_, c, s);
      c = write_run(s, r, c, changed_end, end);
    }
  }

  void place_cursor(const console::TextScreen& s) {
    const int row = std::clamp(s.cursor().row, first_, console::kRows - 1);
    const int column = std::clamp(s.cursor().column, 0, console::kColumns - 1);
    move_to(row - first_, column, s);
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

  // Writes columns [from, to) of screen row r, which all show the same as `from`, and
  // may cover the cells up to `end` that show it too; the cursor stands at `from`.
  // Gives the column to go on from.
  int write_run(const console::TextScreen& s, int r, int from, int to, int end) {
    const console::Cell& cell = s.at(r, from);
    const Shown want = p_.shown(cell);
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
      // EL erases to the terminal's margin: only on a terminal as wide as the screen.
      if (caps_.erase_line && end == console::kColumns && p_.size_.columns == console::kColumns)
        consider(Way::kEraseLine, pen_cost + 3);
      // ECH leaves the cursor where it was: a later change on the row pays to move on.
      if (caps_.erase_characters)
        consider(Way::kEraseCharacters,
                 pen_cost + csi_count(n, 'X').size() +
                     (changes_after(s, r, to) ? csi_count(n, 'C').size() : 0));
    }
    if (caps_.repeat && n >= 2 && (glyph.size == 1 || caps_.repeat_beyond_ascii))
      consider(Way::kRepeat, pen_cost + glyph.size + csi_count(n - 1, 'b').size());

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
        out_ += way == Way::kEraseLine ? std::string("\x1b[K") : csi_count(n, 'X');
        for (int c = from; c < stop; ++c) t_.cells[r][c] = want;
        drew_ = true;
        return stop;
      }
    }
    return to;
  }

  // Whether any cell of screen row r from column `from` on still differs.
  bool changes_after(const console::TextScreen& s, int r, int from) const {
    for (int c = from; c < console::kColumns; ++c)
      if (t_.cells[r][c] != p_.shown(s.at(r, c))) return true;
    return false;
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
  // move, or rewriting the unchanged cells between (cheaper for a gap of a few cells).
  void move_to(int row, int column, const console::TextScreen& s) {
    if (t_.cursor == console::Position{row, column}) return;
    std::string best = cup(row, column);
    const auto consider = [&best](std::string candidate) {
      if (candidate.size() < best.size()) best = std::move(candidate);
    };
    // One row down by LF (and CR): one or two bytes where CUP takes four or more. Only
    // outside a scroll region, and the row below exists, so LF never scrolls.
    const std::optional<int> at_row =
        t_.cursor ? std::optional<int>(t_.cursor->row) : t_.cursor_row;
    if (!in_region_ && at_row && *at_row + 1 == row) {
      consider("\r\n" + (column == 0 ? std::string() : csi_count(column, 'C')));
      if (t_.cursor) consider("\n" + horizontal(t_.cursor->column, column));
    }
    if (t_.cursor) {
      const console::Position at = *t_.cursor;
      if (at.row == row) {
        consider(horizontal(at.column, column));
      } else if (at.column == column) {
        consider(row > at.row ? csi_count(row - at.row, 'B') : csi_count(at.row - row, 'A'));
      }
      if (at.row == row && column > at.column &&
          cheaper_to_rewrite(at.column, column, row, s, best.size())) {
        for (int c = at.column; c < column; ++c) put(s.at(row + first_, c), row + first_, c);
        return;
      }
    }
    out_ += best;
    t_.cursor = console::Position{row, column};
    t_.cursor_row.reset();
  }

  // Whether rewriting columns [from, to) of a terminal row costs fewer than `limit`
  // bytes; only cells the terminal already shows correctly may be rewritten.
  bool cheaper_to_rewrite(int from, int to, int row, const console::TextScreen& s,
                          std::size_t limit) const {
    std::size_t cost = 0;
    Pen pen = t_.pen;
    for (int c = from; c < to; ++c) {
      const console::Cell& cell = s.at(row + first_, c);
      if (t_.cells[row + first_][c] != p_.shown(cell)) return false;
      const Pen next = pen_for(pen, cell);
      if (next != pen) cost += sgr_change(pen, *next, caps_.colours).size();
      cost += p_.glyphs_[cell.ch].size;
      pen = next;
      if (cost >= limit) return false;
    }
    return true;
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
  const int first_;
  bool drew_ = false;
  bool in_region_ = false;  // a scroll region is set: LF at its bottom would scroll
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
  FrameWriter writer(*this, d.terminal, d.body);
  writer.scroll(scrolls, screen);
  writer.paint(screen);
  writer.place_cursor(screen);
  d.drew = writer.drew() || !lead.empty();
  return d;
}

std::optional<ScrollHint> Presenter::find_shift(const console::Rect& rect,
                                                const console::TextScreen& screen) const {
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
      const Shown now = shown(screen.at(r, c));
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
    const std::string body = notice();
    return synchronized ? std::string(kSyncBegin) + body + std::string(kSyncEnd) : body;
  }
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
        if (const auto shift = find_shift(h.rect, screen)) tries.push_back({*shift});
      }
    }
    for (const auto& scrolls : tries) {
      Draft scrolled = draft(terminal_, {}, scrolls, screen);
      if (scrolled.body.size() < best.body.size()) best = std::move(scrolled);
    }
  }
  terminal_ = best.terminal;
  // Nothing, or a cursor move: no update to hold back.
  if (!best.drew || !synchronized) return best.body;
  return std::string(kSyncBegin) + best.body + std::string(kSyncEnd);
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
