// The model terminal: text, CR and LF, the sequences the presenter sends; the readable frame.
#include "support/model_terminal.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "console/cp437.h"

namespace testing_support {
namespace {

// Bytes given to feed split into escape sequences, which escape and csi carry out, and other
// bytes, which step decodes and print stores in a row-by-row grid. Cursor, pen, margins and modes
// carry over between calls, so frames must come in the order sent. Input outside the accepted set
// is recorded as a test failure. shows compares the result with a TextScreen; readable only names
// a frame's sequences.
const std::string kDecsc = "\x1b\x37";  // ESC 7
// A hex escape takes in every hex digit after it, so "\x1b8" would be one character; hence \x38
// here and \x44 for IND's D below.
const std::string kDecrc = "\x1b\x38";  // ESC 8

// The VT100 line-drawing set from 0x5F: what each byte shows with the set in use.
constexpr char32_t kLineDrawing[] = {
    0x00A0, 0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0, 0x00B1, 0x2424, 0x240B,
    0x2518, 0x2510, 0x250C, 0x2514, 0x253C, 0x23BA, 0x23BB, 0x2500, 0x23BC, 0x23BD, 0x251C,
    0x2524, 0x2534, 0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};
static_assert(std::size(kLineDrawing) == 0x7F - 0x5F);

}  // namespace

void ModelTerminal::resize(int rows, int columns) {
  if (rows == rows_ && columns == columns_) return;
  // The constructor comes through here from 0 by 0, so a new terminal is all junk too, and shows
  // can catch a cell that was neither painted nor erased.
  std::vector<Shown> cells(rows * columns, Shown{U'#', 0x4E});
  // at() finds cells by the old columns_, so the copy must end before the sizes change.
  for (int r = 0; r < std::min(rows, rows_); ++r)
    for (int c = 0; c < std::min(columns, columns_); ++c) cells[r * columns + c] = at(r, c);
  rows_ = rows;
  columns_ = columns;
  cells_ = std::move(cells);
  top_ = 0;  // as xterm and tmux do, a new size drops the scroll region
  bottom_ = rows - 1;
  region_set_ = false;
  row_ = std::min(row_, rows - 1);
  column_ = std::min(column_, columns - 1);
}

void ModelTerminal::feed(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    if (bytes[i] != '\x1b' || need_ > 0) {
      step(static_cast<unsigned char>(bytes[i++]));
      continue;
    }
    const std::optional<pty::EscapeSequence> seq = pty::escape_sequence(bytes, i);
    if (!seq) {
      ADD_FAILURE() << "escape sequence cut off or not well-formed at byte " << i;
      return;
    }
    escape(*seq);
    i += seq->length;
  }
  EXPECT_EQ(need_, 0) << "frame ends inside a UTF-8 character";
  EXPECT_FALSE(held_) << "frame leaves the synchronized update open";
  // What follows (the next frame's text, the shell) counts on ASCII.
  EXPECT_FALSE(sets_.shifted ? sets_.g1 : sets_.g0) << "frame leaves the line-drawing set on";
}

std::string ModelTerminal::text(int r) const {
  std::string s;
  for (int c = 0; c < columns_; ++c)
    s += at(r, c).ch < 0x80 && at(r, c).ch ? char(at(r, c).ch) : '.';
  return s;
}

void ModelTerminal::step(unsigned char b) {
  if (need_ > 0) {
    if ((b & 0xC0) != 0x80) ADD_FAILURE() << "broken UTF-8";
    code_ = code_ << 6 | (b & 0x3F);
    if (--need_ == 0) print(code_, code_);
  } else if (b == 0x0E || b == 0x0F) {  // SO, SI
    if (!line_drawing_) ADD_FAILURE() << "SO or SI to a terminal not proven to draw the set";
    sets_.shifted = b == 0x0E;
    last_ = 0;
  } else if (b == '\r') {
    column_ = 0;
    last_ = 0;
  } else if (b == '\n') {
    // The presenter moves to the next row by CR LF; LF at the bottom margin is a
    // scroll, which it sends only inside a scroll region.
    if (row_ == bottom_ && !has_region())
      ADD_FAILURE() << "LF at the bottom of the screen scrolls it";
    if (row_ == rows_ - 1 && row_ != bottom_) ADD_FAILURE() << "LF below the region's bottom";
    last_ = 0;
    index(true);
  } else if (b < 0x20 || b == 0x7F) {
    ADD_FAILURE() << "raw control byte " << int(b);
  } else if (b < 0x80) {
    print(in_set(b), b);
  } else if ((b & 0xE0) == 0xC0) {
    code_ = b & 0x1F, need_ = 1;
  } else if ((b & 0xF0) == 0xE0) {
    code_ = b & 0x0F, need_ = 2;
  } else if ((b & 0xF8) == 0xF0) {
    code_ = b & 0x07, need_ = 3;
  } else {
    ADD_FAILURE() << "broken UTF-8 lead " << int(b);
  }
}

void ModelTerminal::escape(const pty::EscapeSequence& seq) {
  if (seq.csi) {
    params_ = std::string(seq.params);
    csi(seq.final);
  } else if (seq.whole == "\x1b\x44") {  // IND: ESC D
    last_ = 0;
    index(true);
  } else if (seq.whole == "\x1bM") {  // RI
    last_ = 0;
    index(false);
  } else if (seq.params == "(" || seq.params == ")") {
    designate(seq);
  } else if (seq.whole == kDecsc) {  // the place, the pen and the character sets
    saved_ = Saved{row_, column_, fg_, bg_, blink_, sets_};
  } else if (seq.whole == kDecrc) {
    if (!saved_) ADD_FAILURE() << "DECRC with nothing saved";
    last_ = 0;
    row_ = saved_->row, column_ = saved_->column;
    fg_ = saved_->fg, bg_ = saved_->bg, blink_ = saved_->blink;
    sets_ = saved_->sets;
  } else {
    ADD_FAILURE() << "unknown ESC " << seq.whole.substr(1);
  }
}

void ModelTerminal::designate(const pty::EscapeSequence& seq) {
  if (seq.final != '0' && seq.final != 'B') {
    ADD_FAILURE() << "unknown character set " << seq.whole.substr(1);
    return;
  }
  if (!line_drawing_) ADD_FAILURE() << "a character set to a terminal not proven to draw it";
  (seq.params == "(" ? sets_.g0 : sets_.g1) = seq.final == '0';
  last_ = 0;
}

char32_t ModelTerminal::in_set(unsigned char b) const {
  if (!(sets_.shifted ? sets_.g1 : sets_.g0)) return b;
  // tmux shows + , - . 0 as arrows and a block, libvterm and xterm as themselves; libvterm
  // shows y and z as ⩽ and ⩾, tmux as ≤ and ≥.
  if (std::string_view("+,-.0yz").find(char(b)) != std::string_view::npos)
    ADD_FAILURE() << "'" << char(b) << "' in the line-drawing set, which terminals show apart";
  return b >= 0x5F ? kLineDrawing[b - 0x5F] : b;
}

void ModelTerminal::print(char32_t c, char32_t sent) {
  if (c >= 0x80 && c < 0xA0) ADD_FAILURE() << "C1 control printed";
  if (wrap_) ADD_FAILURE() << "printing with autowrap on";
  cells_[row_ * columns_ + column_] = Shown{c, pen_attr()};
  if (column_ < columns_ - 1) ++column_;
  last_ = c;
  last_sent_ = sent;
}

// With bce_ and the pen at SGR 37;44 the cell gets 0x17. blink_ is tested apart because pen_attr()
// leaves it out while a colour is the default.
ModelTerminal::Shown ModelTerminal::erased() const {
  if (bce_) return Shown{0, pen_attr()};
  if (pen_attr() != -1 || blink_) ADD_FAILURE() << "erase in colour";
  return Shown{};
}

// Starts at the end whose row is dropped, so each row is read before it is overwritten: with
// margins 5 and 9, scrolling up copies 6 to 5, and so on to 9 to 8, then clears 9. The fill takes
// the pen's colours even with bce_ off.
void ModelTerminal::scroll(bool up) {
  for (int k = 0; k < bottom_ - top_; ++k) {
    const int r = up ? top_ + k : bottom_ - k;
    for (int c = 0; c < columns_; ++c) cells_[r * columns_ + c] = at(up ? r + 1 : r - 1, c);
  }
  // Filled with the current background, as xterm, VTE and the Linux console do.
  const int fresh = up ? bottom_ : top_;
  for (int c = 0; c < columns_; ++c) cells_[fresh * columns_ + c] = Shown{0, pen_attr()};
}

// Scrolls only from the margin itself; elsewhere, outside the region too, the cursor moves one row
// and stops at the screen's edge.
void ModelTerminal::index(bool down) {
  if (down ? row_ == bottom_ : row_ == top_)
    scroll(down);
  else
    row_ = std::clamp(row_ + (down ? 1 : -1), 0, rows_ - 1);
}

void ModelTerminal::csi(char final) {
  const bool priv = !params_.empty() && params_[0] == '?';
  std::vector<int> n(1, -1);
  for (const char c : params_.substr(priv ? 1 : 0)) {
    if (c == ';')
      n.push_back(-1);
    else if (c >= '0' && c <= '9')
      n.back() = std::max(n.back(), 0) * 10 + (c - '0');
    else
      ADD_FAILURE() << "odd CSI parameter " << params_;
  }
  const auto arg = [&n](std::size_t i, int dflt) { return i < n.size() && n[i] > 0 ? n[i] : dflt; };
  if (priv) {
    if (final != 'h' && final != 'l') ADD_FAILURE() << "unknown private CSI " << final;
    if (n[0] == 7)
      wrap_ = final == 'h';
    else if (n[0] == 2026)
      held_ = final == 'h';
    else if (n[0] != 25)
      ADD_FAILURE() << "unknown private mode " << n[0];
    return;
  }
  if (final != 'b') last_ = 0;
  switch (final) {
    case 'H':
      row_ = std::clamp(arg(0, 1) - 1, 0, rows_ - 1);
      column_ = std::clamp(arg(1, 1) - 1, 0, columns_ - 1);
      break;
    // Terminals differ on where CUU and CUD stop at a margin met from inside the region.
    case 'A':
      if (row_ >= top_ && row_ - arg(0, 1) < top_) ADD_FAILURE() << "CUU across the top margin";
      row_ = std::max(0, row_ - arg(0, 1));
      break;
    case 'B':
      if (row_ <= bottom_ && row_ + arg(0, 1) > bottom_)
        ADD_FAILURE() << "CUD across the bottom margin";
      row_ = std::min(rows_ - 1, row_ + arg(0, 1));
      break;
    case 'C':
      column_ = std::min(columns_ - 1, column_ + arg(0, 1));
      break;
    case 'D':
      column_ = std::max(0, column_ - arg(0, 1));
      break;
    case 'J':
      if (n[0] != 2) ADD_FAILURE() << "partial erase";
      if (pen_attr() != -1 || blink_) ADD_FAILURE() << "erase in colour";
      for (Shown& s : cells_) s = Shown{};
      break;
    case 'K':
      for (int c = column_; c < columns_; ++c) cells_[row_ * columns_ + c] = erased();
      break;
    case 'X':  // ECH: the cursor stays
      for (int c = column_; c < std::min(columns_, column_ + arg(0, 1)); ++c)
        cells_[row_ * columns_ + c] = erased();
      break;
    case 'b': {  // REP: the glyph just printed, again
      if (last_ == 0) ADD_FAILURE() << "REP after no glyph";
      // What the terminal was sent decides, not what its character set made of it.
      if (last_sent_ >= repeat_below_)
        ADD_FAILURE() << "REP after U+" << std::hex << std::uint32_t(last_sent_)
                      << ", which this terminal does not repeat";
      const char32_t glyph = last_;
      const char32_t sent = last_sent_;
      for (int k = 0; k < arg(0, 1); ++k) print(glyph, sent);
      break;
    }
    case 'r':
      top_ = arg(0, 1) - 1;
      bottom_ = arg(1, rows_) - 1;
      region_set_ = !params_.empty();
      row_ = column_ = 0;
      break;
    case 'm':
      for (const int p : n) {
        if (p <= 0)
          fg_ = bg_ = -1, blink_ = false;
        else if (p == 5 || p == 25)
          blink_ = p == 5;
        else if (p >= 30 && p <= 37)
          fg_ = vga(p - 30);
        else if (p >= 90 && p <= 97)
          fg_ = vga(p - 90) + 8;
        else if (p >= 40 && p <= 47)
          bg_ = vga(p - 40);
        else
          ADD_FAILURE() << "unexpected SGR " << p;
      }
      break;
    default:
      ADD_FAILURE() << "unknown CSI " << params_ << final;
  }
}

::testing::AssertionResult shows(const ModelTerminal& t, const console::TextScreen& s, int first) {
  // Cells past the screen's edges keep the default want, so they must be erased in default
  // colours.
  for (int r = 0; r < t.rows(); ++r) {
    for (int c = 0; c < t.columns(); ++c) {
      const int sr = r + first;
      ModelTerminal::Shown want;
      if (sr < console::kRows && c < console::kColumns)
        want = {console::glyph(s.at(sr, c).ch), s.at(sr, c).attr};
      // A blank (or an erased cell) shows only its background.
      const auto blank = [](const ModelTerminal::Shown& x) { return x.ch == 0 || x.ch == U' '; };
      // The mask 0x70 leaves out foreground and blink, so a space in 0x17 matches an erased cell
      // in 0x1E. Where either side has default colours, the cells must be equal exactly.
      if (want.attr != -1 && blank(want) && blank(t.at(r, c)) && t.at(r, c).attr != -1 &&
          (t.at(r, c).attr & 0x70) == (want.attr & 0x70))
        continue;
      if (t.at(r, c) != want)
        return ::testing::AssertionFailure()
               << "terminal (" << r << "," << c << ") shows U+" << std::hex
               << std::uint32_t(t.at(r, c).ch) << " in " << t.at(r, c).attr << ", want U+"
               << std::uint32_t(want.ch) << " in " << want.attr;
    }
  }
  // A cursor above `first` is expected on the terminal's top row: row 0 with first 1 clamps to 1,
  // then becomes 0.
  const console::Position want{std::clamp(s.cursor().row, first, 24) - first,
                               std::clamp(s.cursor().column, 0, 79)};
  if (t.cursor() != want)
    return ::testing::AssertionFailure()
           << "cursor at " << t.cursor().row << "," << t.cursor().column << ", want " << want.row
           << "," << want.column;
  return ::testing::AssertionSuccess();
}

std::string readable(std::string_view bytes) {
  std::vector<std::string> parts;
  std::string text;
  const auto flush = [&] {
    if (!text.empty()) parts.push_back("\"" + text + "\"");
    text.clear();
  };
  for (std::size_t i = 0; i < bytes.size();) {
    const char b = bytes[i];
    if (b == '\r' || b == '\n' || b == 0x0E || b == 0x0F) {
      flush();
      parts.push_back(b == '\r' ? "CR" : b == '\n' ? "LF" : b == 0x0E ? "SO" : "SI");
      ++i;
      continue;
    }
    if (b != '\x1b') {
      text += b;
      ++i;
      continue;
    }
    flush();
    const std::optional<pty::EscapeSequence> seq = pty::escape_sequence(bytes, i);
    if (!seq) {
      parts.push_back("(cut off)");
      break;
    }
    i += seq->length;
    if (!seq->csi) {
      const std::string_view w = seq->whole;
      parts.push_back(w == kDecsc       ? "DECSC"
                      : w == kDecrc     ? "DECRC"
                      : w == "\x1bM"    ? "RI"
                      : w == "\x1b\x44" ? "IND"
                                        : "ESC " + std::string(w.substr(1)));
      continue;
    }
    const std::string p(seq->params);
    const auto named = [&](const char* name) {
      parts.push_back(p.empty() ? std::string(name) : std::string(name) + " " + p);
    };
    if (p == "?2026" && seq->final == 'h') {
      parts.push_back("SYNC+");
    } else if (p == "?2026" && seq->final == 'l') {
      parts.push_back("SYNC-");
    } else if (!p.empty() && p[0] == '?') {
      parts.push_back((seq->final == 'h' ? "SET " : "RESET ") + p);
    } else {
      switch (seq->final) {
        case 'H':
          named("CUP");
          break;
        case 'A':
          named("CUU");
          break;
        case 'B':
          named("CUD");
          break;
        case 'C':
          named("CUF");
          break;
        case 'D':
          named("CUB");
          break;
        case 'J':
          named("ED");
          break;
        case 'K':
          named("EL");
          break;
        case 'X':
          named("ECH");
          break;
        case 'b':
          named("REP");
          break;
        case 'r':
          named("DECSTBM");
          break;
        case 'm':
          named("SGR");
          break;
        default:
          named(("CSI " + std::string(1, seq->final)).c_str());
      }
    }
  }
  flush();
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : " · ") + part;
  return out;
}

}  // namespace testing_support
