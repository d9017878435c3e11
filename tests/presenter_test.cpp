// The presenter's frames: byte-exact small changes and scrolls, layouts, and replay into a model
// terminal.
#include "terminal/presenter.h"

#include <gtest/gtest.h>
#include <locale.h>

#include <cwchar>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "pty/escape_reader.h"
#include "viewer/screen_layout.h"

namespace {

using console::Cell;
using console::Position;
using console::Rect;
using console::TextScreen;
using terminal::GlyphMode;
using terminal::Presenter;
using terminal::ScrollHint;
using terminal::TerminalSize;

constexpr std::string_view kBegin = "\x1b[?2026h";
const std::string kDecsc = "\x1b\x37";  // ESC 7
const std::string kDecrc = "\x1b\x38";  // ESC 8
constexpr std::string_view kEnd = "\x1b[?2026l";
// The viewer's text window: the rows the presenter is told scroll most often.
constexpr Rect kWindow = viewer::kTextWindow;

std::string framed(std::string_view body) {
  return std::string(kBegin) + std::string(body) + std::string(kEnd);
}

// A terminal that knows only what the presenter may send (ANSI colours, no bold, CR and
// LF) and fails the test on anything else: another control byte, an unknown sequence,
// printing with autowrap on, erasing in colours other than the default where it does
// not erase in the current background, REP after anything but a glyph.
class ModelTerminal {
 public:
  struct Shown {
    char32_t ch = 0;  // 0: erased
    int attr = -1;    // -1: default colours
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  // `bce`: erasing fills with the current background, as xterm, tmux and libvterm do.
  ModelTerminal(int rows, int columns, bool bce = false) : bce_(bce) { resize(rows, columns); }

  // Keeps what overlaps and fills the rest with junk, as a terminal that reflows might.
  void resize(int rows, int columns) {
    if (rows == rows_ && columns == columns_) return;
    std::vector<Shown> cells(rows * columns, Shown{U'#', 0x4E});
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

  void feed(std::string_view bytes) {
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
  }
  // A scroll region set by DECSTBM with margins, even the whole screen's.
  bool has_region() const { return region_set_; }

  const Shown& at(int r, int c) const { return cells_[r * columns_ + c]; }
  Position cursor() const { return {row_, column_}; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  std::string text(int r) const {
    std::string s;
    for (int c = 0; c < columns_; ++c)
      s += at(r, c).ch < 0x80 && at(r, c).ch ? char(at(r, c).ch) : '.';
    return s;
  }

 private:
  static int vga(int ansi) { return (ansi & 1) << 2 | (ansi & 2) | (ansi & 4) >> 2; }
  int pen_attr() const { return fg_ < 0 || bg_ < 0 ? -1 : (blink_ ? 0x80 : 0) | bg_ << 4 | fg_; }

  // Bytes outside escape sequences: text, CR and LF.
  void step(unsigned char b) {
    if (need_ > 0) {
      if ((b & 0xC0) != 0x80) ADD_FAILURE() << "broken UTF-8";
      code_ = code_ << 6 | (b & 0x3F);
      if (--need_ == 0) print(code_);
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
      print(b);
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

  // CSI sequences, IND, RI, DECSC and DECRC; nothing else may be sent.
  void escape(const pty::EscapeSequence& seq) {
    if (seq.csi) {
      params_ = std::string(seq.params);
      csi(seq.final);
    } else if (seq.whole == "\x1b\x44") {  // IND: ESC D
      last_ = 0;
      index(true);
    } else if (seq.whole == "\x1bM") {  // RI
      last_ = 0;
      index(false);
    } else if (seq.whole == kDecsc) {  // the place and the pen
      saved_ = Saved{row_, column_, fg_, bg_, blink_};
    } else if (seq.whole == kDecrc) {
      if (!saved_) ADD_FAILURE() << "DECRC with nothing saved";
      last_ = 0;
      row_ = saved_->row, column_ = saved_->column;
      fg_ = saved_->fg, bg_ = saved_->bg, blink_ = saved_->blink;
    } else {
      ADD_FAILURE() << "unknown ESC " << seq.whole.substr(1);
    }
  }

  void print(char32_t c) {
    if (c >= 0x80 && c < 0xA0) ADD_FAILURE() << "C1 control printed";
    if (wrap_) ADD_FAILURE() << "printing with autowrap on";
    cells_[row_ * columns_ + column_] = Shown{c, pen_attr()};
    if (column_ < columns_ - 1) ++column_;
    last_ = c;
  }

  // An erased cell: in the current background where the terminal erases so, else only
  // in the default colours.
  Shown erased() const {
    if (bce_) return Shown{0, pen_attr()};
    if (pen_attr() != -1 || blink_) ADD_FAILURE() << "erase in colour";
    return Shown{};
  }

  void scroll(bool up) {
    for (int k = 0; k < bottom_ - top_; ++k) {
      const int r = up ? top_ + k : bottom_ - k;
      for (int c = 0; c < columns_; ++c) cells_[r * columns_ + c] = at(up ? r + 1 : r - 1, c);
    }
    // Filled with the current background, as xterm, VTE and the Linux console do.
    const int fresh = up ? bottom_ : top_;
    for (int c = 0; c < columns_; ++c) cells_[fresh * columns_ + c] = Shown{0, pen_attr()};
  }

  void index(bool down) {
    if (down ? row_ == bottom_ : row_ == top_)
      scroll(down);
    else
      row_ = std::clamp(row_ + (down ? 1 : -1), 0, rows_ - 1);
  }

  void csi(char final) {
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
    const auto arg = [&n](std::size_t i, int dflt) {
      return i < n.size() && n[i] > 0 ? n[i] : dflt;
    };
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
        const char32_t glyph = last_;
        for (int k = 0; k < arg(0, 1); ++k) print(glyph);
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

  int rows_ = 0, columns_ = 0;
  std::vector<Shown> cells_;
  std::string params_;
  char32_t code_ = 0;
  int need_ = 0;
  int row_ = 0, column_ = 0, top_ = 0, bottom_ = 0;
  int fg_ = -1, bg_ = -1;
  bool blink_ = false, wrap_ = true, held_ = false;
  bool bce_ = false;
  bool region_set_ = false;
  struct Saved {
    int row, column, fg, bg;
    bool blink;
  };
  std::optional<Saved> saved_;
  char32_t last_ = 0;  // the glyph REP repeats; 0 after anything else
};

// Whether the terminal shows the screen at its top left from screen row `first` on,
// everything else erased, and the cursor where the screen has it.
::testing::AssertionResult shows(const ModelTerminal& t, const TextScreen& s, int first = 0) {
  for (int r = 0; r < t.rows(); ++r) {
    for (int c = 0; c < t.columns(); ++c) {
      const int sr = r + first;
      ModelTerminal::Shown want;
      if (sr < console::kRows && c < console::kColumns)
        want = {console::glyph(s.at(sr, c).ch), s.at(sr, c).attr};
      // A blank (or an erased cell) shows only its background.
      const auto blank = [](const ModelTerminal::Shown& x) { return x.ch == 0 || x.ch == U' '; };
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
  const Position want{std::clamp(s.cursor().row, first, 24) - first,
                      std::clamp(s.cursor().column, 0, 79)};
  if (t.cursor() != want)
    return ::testing::AssertionFailure()
           << "cursor at " << t.cursor().row << "," << t.cursor().column << ", want " << want.row
           << "," << want.column;
  return ::testing::AssertionSuccess();
}

// A terminal with ANSI colours and synchronized output but no erase in colour, no ECH
// and no REP: every cell is written as a glyph.
const terminal::Capabilities kPlain = [] {
  terminal::Capabilities c;
  c.synchronized_output = true;
  return c;
}();

// A screen, a presenter and a terminal, joined as the terminal console joins them.
struct Rig {
  explicit Rig(TerminalSize size = {}, GlyphMode glyphs = GlyphMode::kUtf8,
               const terminal::Capabilities& caps = kPlain)
      : presenter(glyphs, caps, size), terminal(size.rows, size.columns, caps.erase_in_background) {
    screen.set_cursor({24, 79});
  }
  void scroll(Rect r, int lines, bool up, std::uint8_t fill = 0x07) {
    up ? screen.scroll_up(r, lines, fill) : screen.scroll_down(r, lines, fill);
    presenter.note_scroll({r, lines, up});
  }
  void text(int row, int column, std::string_view s, std::uint8_t attr = 0x07) {
    for (const char c : s) {
      screen.set_cursor({row, column++});
      screen.write_char(static_cast<std::uint8_t>(c), attr, 1);
    }
    screen.set_cursor({24, 79});
  }
  void resize(TerminalSize size) {
    presenter.resize(size);
    terminal.resize(size.rows, size.columns);
  }
  std::string frame() {
    std::string out = presenter.frame(screen);
    // The model terminal knows colours, not monochrome's renditions.
    if (presenter.capabilities().colours != terminal::ColourMode::kMonochrome) terminal.feed(out);
    return out;
  }

  TextScreen screen;
  Presenter presenter;
  ModelTerminal terminal;
};

// Every screen row different, so that a missed or wrong scroll shows.
void fill_rows(Rig& rig) {
  for (int r = 0; r < 25; ++r) rig.text(r, 0, "row " + std::to_string(r) + " text");
}

TEST(Presenter, SmallChangesAreByteExact) {
  struct Case {
    const char* what;
    std::vector<std::pair<Position, Cell>> cells;
    Position cursor;
    std::string expect;
  };
  const Case cases[] = {
      {"one cell: position and glyph",
       {{{5, 10}, {'X', 0x07}}},
       {24, 79},
       framed("\x1b[6;11HX\x1b[25;80H")},
      {"one colour change",
       {{{5, 10}, {'X', 0x1E}}},
       {24, 79},
       framed("\x1b[6;11H\x1b[93;44mX\x1b[25;80H")},
      {"a short gap is rewritten",
       {{{5, 10}, {'X', 0x07}}, {{5, 13}, {'Y', 0x07}}},
       {24, 79},
       framed("\x1b[6;11HX  Y\x1b[25;80H")},
      {"a long gap is jumped",
       {{{5, 10}, {'X', 0x07}}, {{5, 21}, {'Y', 0x07}}},
       {24, 79},
       framed("\x1b[6;11HX\x1b[10CY\x1b[25;80H")},
      {"a move back along the row", {{{24, 70}, {'7', 0x07}}}, {24, 71}, framed("\x1b[9D7")},
      {"a code page 437 glyph",
       {{{0, 0}, {0xDB, 0x07}}},
       {24, 79},
       framed("\x1b[H\xe2\x96\x88\x1b[25;80H")},
      {"nothing changed", {}, {24, 79}, ""},
      {"only the cursor moved", {}, {3, 4}, "\x1b[4;5H"},
      {"the same glyph by another byte", {{{2, 2}, {0xFF, 0x07}}}, {24, 79}, ""},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.frame();
    for (const auto& [at, cell] : c.cells) {
      rig.screen.set_cursor(at);
      rig.screen.write_char(cell.ch, cell.attr, 1);
    }
    rig.screen.set_cursor(c.cursor);
    EXPECT_EQ(rig.frame(), c.expect) << c.what;
    EXPECT_TRUE(shows(rig.terminal, rig.screen)) << c.what;
    EXPECT_EQ(rig.frame(), "") << c.what << ": a second frame sends nothing";
  }
}

// Capability sets the presenter chooses among; each differs from the plain one in one way.
terminal::Capabilities with(void (*change)(terminal::Capabilities&)) {
  terminal::Capabilities c = kPlain;
  change(c);
  return c;
}
const terminal::Capabilities kErase = with([](terminal::Capabilities& c) {
  c.erase_in_background = c.erase_characters = c.erase_line = true;
});
const terminal::Capabilities kRepeat = with([](terminal::Capabilities& c) { c.repeat = true; });
const terminal::Capabilities kRepeatAscii = with([](terminal::Capabilities& c) {
  c.repeat = true;
  c.repeat_beyond_ascii = false;
});
const terminal::Capabilities kMono =
    with([](terminal::Capabilities& c) { c.colours = terminal::ColourMode::kMonochrome; });
const terminal::Capabilities kUnsynchronized =
    with([](terminal::Capabilities& c) { c.synchronized_output = false; });

// How each capability set writes runs of blanks and of one glyph, byte for byte.
TEST(Presenter, EachCapabilitySetWritesRunsItsOwnWay) {
  struct Case {
    const char* what;
    const terminal::Capabilities* caps;
    int column;
    int count;
    std::uint8_t ch;
    std::uint8_t attr;
    std::string expect;
  };
  const std::string blue20 = "\x1b[6;11H\x1b[44m";
  const std::string grey40 = "\x1b[6;41H\x1b[47m";
  const std::string frame3 = "\xe2\x95\x90";  // 0xCD, the double horizontal line
  std::string frames;
  for (int k = 0; k < 10; ++k) frames += frame3;
  const Case cases[] = {
      {"blanks as spaces", &kPlain, 10, 20, ' ', 0x17,
       framed(blue20 + std::string(20, ' ') + "\x1b[25;80H")},
      {"blanks by ECH", &kErase, 10, 20, ' ', 0x17, framed(blue20 + "\x1b[20X\x1b[25;80H")},
      {"blanks by REP", &kRepeat, 10, 20, ' ', 0x17, framed(blue20 + " \x1b[19b\x1b[25;80H")},
      {"without synchronized output", &kUnsynchronized, 10, 20, ' ', 0x17,
       blue20 + std::string(20, ' ') + "\x1b[25;80H"},
      // A dark background is no background in monochrome: nothing changes on screen.
      {"a blue blank in monochrome", &kMono, 10, 20, ' ', 0x17, ""},
      {"a row's tail by EL", &kErase, 40, 40, ' ', 0x70, framed(grey40 + "\x1b[K\x1b[25;80H")},
      {"a row's tail in reverse video", &kMono, 40, 40, ' ', 0x70,
       framed("\x1b[6;41H\x1b[7m" + std::string(40, ' ') + "\x1b[25;80H")},
      {"a frame line as glyphs", &kPlain, 0, 10, 0xCD, 0x07,
       framed("\x1b[6H" + frames + "\x1b[25;80H")},
      {"a frame line by REP", &kRepeat, 0, 10, 0xCD, 0x07,
       framed("\x1b[6H" + frame3 + "\x1b[9b\x1b[25;80H")},
      // tmux repeats only an ASCII glyph.
      {"REP of ASCII only", &kRepeatAscii, 0, 10, 0xCD, 0x07,
       framed("\x1b[6H" + frames + "\x1b[25;80H")},
      {"an ASCII run by REP", &kRepeatAscii, 0, 10, '-', 0x07,
       framed("\x1b[6H-\x1b[9b\x1b[25;80H")},
      {"bright text in monochrome", &kMono, 0, 3, 'x', 0x1F,
       framed("\x1b[6H\x1b[1mxxx\x1b[25;80H")},
      // Only the foreground differs from what the terminal shows: nothing to send.
      {"a blank's foreground", &kPlain, 0, 80, ' ', 0x0E, ""},
      {"a blank's blink", &kErase, 0, 80, ' ', 0x87, ""},
  };
  for (const Case& c : cases) {
    Rig rig({}, GlyphMode::kUtf8, *c.caps);
    rig.frame();
    rig.screen.set_cursor({5, c.column});
    rig.screen.write_char(c.ch, c.attr, c.count);
    rig.screen.set_cursor({24, 79});
    EXPECT_EQ(rig.frame(), c.expect) << c.what;
    if (c.caps->colours != terminal::ColourMode::kMonochrome) {
      EXPECT_TRUE(shows(rig.terminal, rig.screen)) << c.what;
    }
  }
}

// Between two words in one colour, blanks in another foreground take no colour change.
TEST(Presenter, BlanksKeepThePenTheyFind) {
  Rig rig;
  rig.frame();
  rig.text(5, 0, "ab", 0x0E);
  rig.text(5, 2, "  ", 0x07);
  rig.text(5, 4, "cd", 0x0E);
  EXPECT_EQ(rig.frame(), framed("\x1b[6H\x1b[93mab  cd\x1b[25;80H"));
  EXPECT_TRUE(shows(rig.terminal, rig.screen));
}

TEST(Presenter, ColourIsSentOnlyWhereTheAttributeChanges) {
  Rig rig;
  rig.frame();
  rig.text(3, 0, "aaaa", 0x1F);
  rig.text(4, 0, "bbbb", 0x1F);
  EXPECT_EQ(rig.frame(), framed("\x1b[4H\x1b[97;44maaaa\r\nbbbb\x1b[25;80H"));
  rig.text(5, 0, "cc", 0x1F);
  EXPECT_EQ(rig.frame(), framed("\x1b[6Hcc\x1b[25;80H"));  // the pen carries over frames
}

TEST(Presenter, OneLineScrollsBecomeTerminalScrolls) {
  struct Case {
    const char* what;
    TerminalSize size;
    bool up;
    std::string first;   // the press that sets the scroll region
    std::string second;  // the next one, with the region still set
    std::string hand_back;
  };
  const std::string line = "new line" + std::string(72, ' ');
  const std::string kIndex = "\n";  // LF at the bottom margin: the region scrolls
  // The incoming row is painted inside the region, where the cursor already stands. The
  // second press reaches the margin from the status row's end by RI or CUP, whichever is
  // shorter, and the row's start by CR.
  const Case cases[] = {
      {"Down on 25 rows",
       {25, 80},
       true,
       framed("\x1b[2;24r\x1b[24H" + kIndex + line + "\x1b[25;80H"),
       framed("\x1bM" + kIndex + "\r" + line + "\x1b[25;80H"),
       "\x1b[r\x1b[25;80H"},
      {"Up on 25 rows",
       {25, 80},
       false,
       framed("\x1b[2;24r\x1b[2H\x1bM" + line + "\x1b[25;80H"),
       framed("\x1b[2H\x1bM" + line + "\x1b[25;80H"),
       "\x1b[r\x1b[25;80H"},
      {"Down on 24 rows",
       {24, 80},
       true,
       framed("\x1b[1;23r\x1b[23H" + kIndex + line + "\x1b[24;80H"),
       framed("\x1bM" + kIndex + "\r" + line + "\x1b[24;80H"),
       "\x1b[r\x1b[24;80H"},
      // Wider than the screen: the scroll goes in default colours (see the model's scroll).
      {"Up on a tall wide terminal",
       {40, 120},
       false,
       framed("\x1b[m\x1b[2;24r\x1b[2H\x1bM\x1b[37;40m" + line + "\x1b[25;80H"),
       framed("\x1b[m\x1b[2H\x1bM\x1b[37;40m" + line + "\x1b[25;80H"),
       "\x1b[r\x1b[25;80H"},
  };
  for (const Case& c : cases) {
    Rig rig(c.size);
    fill_rows(rig);
    rig.frame();
    const int first = c.size.rows == 24 ? 1 : 0;
    for (const std::string* expect : {&c.first, &c.second}) {
      rig.scroll(kWindow, 1, c.up);
      rig.text(c.up ? 23 : 1, 0, "new line");
      EXPECT_EQ(rig.frame(), *expect) << c.what;
      EXPECT_TRUE(shows(rig.terminal, rig.screen, first)) << c.what;
    }
    // Leaving: the region goes and the cursor comes back to where the frame put it.
    const std::string leave = rig.presenter.hand_back();
    EXPECT_EQ(leave, c.hand_back) << c.what;
    rig.terminal.feed(leave);
    EXPECT_FALSE(rig.terminal.has_region()) << c.what;
    EXPECT_TRUE(shows(rig.terminal, rig.screen, first)) << c.what;
    EXPECT_EQ(rig.presenter.hand_back(), "") << c.what << ": nothing left to undo";
  }
}

// The presenter knows no layout: a scroll of any whole rows becomes a terminal scroll
// of those rows, several of them one after another, each region set where it changes.
TEST(Presenter, AnyFullWidthRowsScrollOnTheTerminal) {
  const std::string kIndex = "\n";
  struct Case {
    const char* what;
    TerminalSize size;
    std::vector<ScrollHint> hints;
    std::string scrolls;  // the frame's opening, up to the painting of what came in
  };
  const Case cases[] = {
      {"rows 5 to 12 up", {25, 80}, {{{5, 0, 12, 79}, 1, true}}, "\x1b[6;13r\x1b[13H" + kIndex},
      {"rows 0 to 24 down by two",
       {25, 80},
       {{{0, 0, 24, 79}, 2, false}},
       "\x1b[1;25r\x1b[H\x1bM\x1bM"},
      {"two regions",
       {25, 80},
       {{{3, 0, 9, 79}, 1, true}, {{12, 0, 20, 79}, 1, false}},
       "\x1b[4;10r\x1b[10H" + kIndex + "\x1b[13;21r\x1b[13H\x1bM"},
      // On 24 rows the credit row is not on the terminal: only the rows it shows scroll.
      {"from the hidden row, 24 rows",
       {24, 80},
       {{{0, 0, 10, 79}, 1, true}},
       "\x1b[1;10r\x1b[10H" + kIndex},
  };
  for (const Case& c : cases) {
    Rig rig(c.size);
    // Long rows that all differ, so that repainting the shifted rows costs more.
    for (int r = 0; r < 25; ++r) rig.text(r, 0, std::string(70, static_cast<char>('A' + r)));
    rig.frame();
    for (const ScrollHint& h : c.hints) rig.scroll(h.rect, h.lines, h.up);
    for (const ScrollHint& h : c.hints)
      for (int k = 0; k < h.lines; ++k)
        rig.text(h.up ? h.rect.bottom - k : h.rect.top + k, 0, "in " + std::to_string(k));
    const std::string out = rig.frame();
    EXPECT_EQ(out.substr(0, kBegin.size() + c.scrolls.size()), std::string(kBegin) + c.scrolls)
        << c.what;
    EXPECT_TRUE(shows(rig.terminal, rig.screen, c.size.rows == 24 ? 1 : 0)) << c.what;
  }
}

// Where the cursor comes to rest twice it is saved (DECSC), with the pen of the cell it
// rests on; later frames come back by DECRC and find that pen set. A one-line scroll under
// a status row then writes the figure first, in the restored pen, and needs one colour
// change for the new row.
TEST(Presenter, TheRestingCursorIsSavedAndBroughtBack) {
  const terminal::Capabilities caps =
      with([](terminal::Capabilities& c) { c.cursor_save = c.erase_in_background = true; });
  Rig rig({}, GlyphMode::kUtf8, caps);
  fill_rows(rig);
  rig.text(24, 66, "Row=0001", 0x0F);
  rig.text(24, 74, " Col=1", 0x0F);
  rig.frame();
  EXPECT_EQ(rig.frame(), "") << "nothing changed: nothing saved";
  rig.text(5, 0, "x");
  EXPECT_EQ(rig.frame(), framed("\x1b[6H\x1b[37mx\x1b[25;80H\x1b[97m" + kDecsc))
      << "at rest where the last frame left it: saved, in the pen of its cell";
  rig.text(5, 1, "y");
  EXPECT_EQ(rig.frame(), framed("\x1b[6;2H\x1b[37my" + kDecrc));
  EXPECT_TRUE(shows(rig.terminal, rig.screen));

  // The status row first, from the cursor, in the restored pen; then the scroll, whose
  // new row comes in blank in that pen's background.
  const std::string expect[] = {
      framed("\x1b[6D2\x1b[2;24r\x1b[24H\n\x1b[37mnew line" + kDecrc),
      framed("\x1b[6D3\x1bM\n\r\x1b[37mnew line" + kDecrc),
  };
  for (int k = 0; k < 2; ++k) {
    rig.scroll(kWindow, 1, true);
    rig.text(23, 0, "new line");
    rig.text(24, 73, std::to_string(2 + k), 0x0F);
    EXPECT_EQ(rig.frame(), expect[k]) << "Down " << k + 1;
    EXPECT_TRUE(shows(rig.terminal, rig.screen)) << "Down " << k + 1;
  }
}

TEST(Presenter, ScrollIsDroppedWhenARepaintIsShorter) {
  Rig rig;
  fill_rows(rig);
  rig.frame();
  rig.scroll(kWindow, 1, true);
  rig.scroll(kWindow, 0, true, 0x1F);  // a window clear after it: the scroll buys nothing
  for (int r = 1; r <= 23; ++r) rig.text(r, 0, "page two, line " + std::to_string(r), 0x1F);
  const std::string out = rig.frame();
  EXPECT_EQ(out.find("r\x1b"), std::string::npos) << "no scroll region";
  EXPECT_TRUE(shows(rig.terminal, rig.screen));
  // Scrolls of other rectangles or counts never reach the terminal as scrolls.
  for (const ScrollHint h : {ScrollHint{{1, 0, 23, 40}, 1, true},
                             ScrollHint{{24, 0, 24, 79}, 1, true}, ScrollHint{kWindow, 23, true}}) {
    rig.scroll(h.rect, h.lines, h.up);
    const std::string other = rig.frame();
    EXPECT_EQ(other.find("r\x1b"), std::string::npos);
    EXPECT_TRUE(shows(rig.terminal, rig.screen));
  }
}

// A redraw of the window a few lines on or back (a search hit, a jump, the last page)
// is found by its rows and sent as a terminal scroll when that is shorter.
TEST(Presenter, AShiftedRedrawBecomesATerminalScroll) {
  struct Case {
    const char* what;
    int shift;  // lines the view moves on; negative: back
    bool scrolls;
  };
  const Case cases[] = {
      {"three lines on", 3, true},
      {"five lines back", -5, true},
      {"twenty lines on", 20, true},
      {"a whole page: nothing in common", 23, false},
  };
  // Lines that differ in almost every column, as prose does.
  const auto line = [](int n) {
    std::string s;
    std::mt19937 letters(static_cast<unsigned>(n));
    for (int k = 0; k < 70; ++k) s += static_cast<char>('a' + letters() % 26);
    return s;
  };
  for (const Case& c : cases) {
    Rig rig({}, GlyphMode::kUtf8, kErase);
    for (int r = 1; r <= 23; ++r) rig.text(r, 0, line(100 + r));
    rig.frame();
    rig.scroll(kWindow, 0, true);  // the window clear of a full redraw
    for (int r = 1; r <= 23; ++r) rig.text(r, 0, line(100 + r + c.shift));
    const std::string out = rig.frame();
    EXPECT_EQ(out.find("\x1b[2;24r") != std::string::npos, c.scrolls)
        << c.what << ": " << out.size();
    EXPECT_TRUE(shows(rig.terminal, rig.screen)) << c.what;
    if (c.scrolls) {
      // The rows that came in, each with its blank tail erased and a move to it, and a
      // constant: the region set, the cursor's return, the update's brackets.
      const std::size_t incoming = static_cast<std::size_t>(std::abs(c.shift)) * 70;
      EXPECT_LE(out.size(), incoming + 48 + 8 * std::abs(c.shift)) << c.what;
    }
  }
}

// Every byte in every attribute: only printable UTF-8 (or ASCII) and well-formed sequences.
TEST(Presenter, FirstFramePaintsEverythingAndSendsNoRawControlByte) {
  for (const GlyphMode mode : {GlyphMode::kUtf8, GlyphMode::kAscii}) {
    for (const TerminalSize size :
         {TerminalSize{25, 80}, TerminalSize{24, 80}, TerminalSize{30, 100}}) {
      Rig rig(size, mode);
      for (int r = 0; r < 25; ++r) {
        for (int c = 0; c < 80; ++c) {
          const int i = r * 80 + c;
          rig.screen.set_cursor({r, c});
          rig.screen.write_char(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(i / 8), 1);
        }
      }
      rig.screen.set_cursor({24, 79});
      // Leftovers of what the terminal showed before must all be gone.
      const std::string out = rig.frame();
      ASSERT_EQ(out.substr(0, 23), "\x1b[?2026h\x1b[r\x1b[?7l\x1b[m\x1b[2J");
      for (std::size_t i = 0; i < out.size(); ++i) {
        const auto b = static_cast<unsigned char>(out[i]);
        // CR and LF move the cursor (the model fails a LF that scrolls); every other byte
        // below 0x20 starts a sequence.
        ASSERT_TRUE((b >= 0x20 && b != 0x7F) || b == 0x1b || b == '\r' || b == '\n')
            << "byte " << int(b) << " at " << i;
        if (mode == GlyphMode::kAscii) {
          ASSERT_LT(b, 0x80) << "at " << i;
        }
      }
      if (mode == GlyphMode::kUtf8) {
        EXPECT_TRUE(shows(rig.terminal, rig.screen, size.rows == 24 ? 1 : 0))
            << size.rows << "x" << size.columns;
      }
    }
  }
}

TEST(Presenter, SmallTerminalShowsANoticeUntilItGrows) {
  Rig rig({25, 70});
  fill_rows(rig);
  rig.frame();
  EXPECT_EQ(rig.terminal.text(0).substr(0, 50),
            "Please enlarge the window to 80 x 24 (now 70 x 25)");
  for (int c = 0; c < 70; ++c) EXPECT_EQ(rig.terminal.at(5, c), ModelTerminal::Shown{}) << c;
  rig.text(7, 0, "changed while hidden");
  EXPECT_EQ(rig.frame(), "");  // nothing until the size changes

  rig.resize({12, 20});  // narrow: the notice wraps between words
  rig.frame();
  EXPECT_EQ(rig.terminal.text(0), "Please enlarge the..");
  EXPECT_EQ(rig.terminal.text(1), "window to 80 x 24...");
  EXPECT_EQ(rig.terminal.text(2), "(now 20 x 12).......");

  rig.resize({25, 80});
  rig.frame();
  EXPECT_TRUE(shows(rig.terminal, rig.screen));
  rig.resize({23, 80});  // one row short of the smallest layout
  rig.frame();
  EXPECT_EQ(rig.terminal.text(0).substr(0, 28), "Please enlarge the window to");
  rig.resize({24, 80});
  rig.frame();
  EXPECT_TRUE(shows(rig.terminal, rig.screen, 1));
}

TEST(Presenter, RepaintAllEraseAndPaintAgain) {
  Rig rig;
  fill_rows(rig);
  rig.frame();
  rig.terminal.feed("\x1b[?7l\x1b[5;5Hjunk from another writer");
  rig.presenter.repaint_all();
  const std::string out = rig.frame();
  EXPECT_EQ(out.substr(0, 23), "\x1b[?2026h\x1b[r\x1b[?7l\x1b[m\x1b[2J");
  EXPECT_TRUE(shows(rig.terminal, rig.screen));
}

// A page change costs little more than the changed cells' own bytes, and a one-line
// scroll little more than one line. The pages are like the catalogue's: plain text, a
// reverse-video banner now and then, box-drawing frames, a coloured word here and there.
TEST(Presenter, PageChangesAndScrollsAreLean) {
  std::mt19937 random(7);
  const char* words[] = {"ledger", "flux", "bolt", "Quarn", "valve",
                         "9.95",   "-",    "pack", "of",    "12"};
  const auto page = [&](Rig& rig) {
    rig.screen.scroll_down(kWindow, 0, 0x07);
    for (int r = 1; r <= 23; ++r) {
      switch (random() % 8) {
        case 0:  // a banner across the row
          rig.screen.set_cursor({r, 0});
          rig.screen.write_char(' ', 0x70, 80);
          rig.text(r, 4 + int(random() % 20), "SECTION " + std::to_string(r), 0x70);
          continue;
        case 1:  // a frame line
          rig.screen.set_cursor({r, 2});
          rig.screen.write_char(0xCD, 0x07, 60 + int(random() % 10));
          continue;
        case 2:  // an empty line
          continue;
        default:
          break;
      }
      int c = int(random() % 4);
      while (c < 70) {
        const std::string w = words[random() % 10];
        rig.text(r, c, w, random() % 30 == 0 ? 0x0F : 0x07);
        c += int(w.size()) + 1;
      }
    }
  };
  Rig rig;
  page(rig);
  rig.frame();
  for (int turn = 0; turn < 10; ++turn) {
    const TextScreen before = rig.screen;
    page(rig);
    std::size_t changed_bytes = 0;
    for (int r = 0; r < 25; ++r)
      for (int c = 0; c < 80; ++c)
        if (!(rig.screen.at(r, c) == before.at(r, c)))
          changed_bytes += rig.screen.at(r, c).ch < 0x80 ? 1 : 3;
    const std::string out = rig.frame();
    EXPECT_LE(out.size(), changed_bytes * 13 / 10)
        << "turn " << turn << ": " << out.size() << " bytes for " << changed_bytes;
    EXPECT_TRUE(shows(rig.terminal, rig.screen));
  }
  for (int turn = 0; turn < 5; ++turn) {
    rig.scroll(kWindow, 1, turn % 2 == 0);
    rig.text(turn % 2 == 0 ? 23 : 1, 0, "a new line of about this length", 0x0F);
    rig.text(24, 70, std::to_string(1000 + turn));  // the status row's line number
    const std::string out = rig.frame();
    // The scroll (17 bytes), one line, the status digits, the cursor and the update's
    // brackets: a repaint of the window would be twenty times this.
    EXPECT_LE(out.size(), 80u + 70u) << "turn " << turn;
    EXPECT_TRUE(shows(rig.terminal, rig.screen));
  }
}

// Random operations against the terminal model: the terminal always ends up showing
// exactly the screen, whatever mix of writes, scrolls, clears and resizes came before.
void random_operations(const terminal::Capabilities& caps);

TEST(Presenter, RandomOperationsAlwaysLeaveTheTerminalRight) {
  const terminal::Capabilities all = with([](terminal::Capabilities& c) {
    c.erase_in_background = c.erase_characters = c.erase_line = c.repeat = c.cursor_save = true;
  });
  for (const terminal::Capabilities* caps : {&kPlain, &kErase, &kRepeat, &all}) {
    SCOPED_TRACE(caps == &kPlain    ? "plain"
                 : caps == &kErase  ? "erase"
                 : caps == &kRepeat ? "repeat"
                                    : "all");
    random_operations(*caps);
    if (::testing::Test::HasFailure()) break;
  }
}

void random_operations(const terminal::Capabilities& caps) {
  std::mt19937 random(20240611);
  const TerminalSize sizes[] = {{25, 80}, {24, 80}, {26, 81}, {25, 79}, {50, 132}};
  Rig rig({}, GlyphMode::kUtf8, caps);
  rig.frame();
  TerminalSize size{25, 80};
  Position rest{24, 79};
  for (int step = 0; step < 1500; ++step) {
    const int ops = 1 + int(random() % 4);
    for (int k = 0; k < ops; ++k) {
      const auto byte = [&random] { return static_cast<std::uint8_t>(random()); };
      switch (random() % 8) {
        case 0:
        case 1:
        case 2:
          rig.screen.set_cursor({int(random() % 25), int(random() % 80)});
          rig.screen.write_char(byte(), random() % 2 ? 0x07 : byte(), 1 + int(random() % 12));
          break;
        case 3:
          rig.scroll(kWindow, 1, random() % 2, random() % 2 ? 0x07 : byte());
          break;
        case 4:
          // Any rows, full width (a terminal scroll) or not.
          rig.scroll(
              {int(random() % 25), 0, int(random() % 25), random() % 2 ? 79 : int(random() % 80)},
              int(random() % 3), random() % 2, byte());
          break;
        case 5:
          rig.scroll(kWindow, int(random() % 4), random() % 2, byte());
          break;
        case 6:
          if (random() % 10 == 0) {
            size = sizes[random() % 5];
            rig.resize(size);
          } else if (random() % 10 == 0) {
            rig.presenter.repaint_all();
          }
          break;
        default:
          break;
      }
    }
    // The cursor mostly rests where it was, as the viewer's does (and then is saved).
    if (random() % 3 == 0) rest = {int(random() % 26) - 1, int(random() % 81)};
    rig.screen.set_cursor(rest);
    rig.frame();
    if (size.columns >= 80 && size.rows >= 24) {
      ASSERT_TRUE(shows(rig.terminal, rig.screen, size.rows == 24 ? 1 : 0)) << "step " << step;
    }
    if (::testing::Test::HasFailure()) break;
  }
}

// The presenter counts one column per glyph: a wide glyph would shift every later cell.
TEST(Presenter, EveryGlyphIsOneColumnWide) {
  const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  if (utf8 == static_cast<locale_t>(nullptr)) GTEST_SKIP() << "no C.UTF-8 locale";
  const locale_t old = uselocale(utf8);
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(wcwidth(static_cast<wchar_t>(console::glyph(static_cast<std::uint8_t>(b)))), 1)
        << "byte " << b;
  uselocale(old);
  freelocale(utf8);
}

TEST(Presenter, GlyphModeFromLocaleNames) {
  const std::pair<const char*, GlyphMode> cases[] = {
      {"UTF-8", GlyphMode::kUtf8},
      {"utf8", GlyphMode::kUtf8},
      {"en_GB.UTF-8", GlyphMode::kUtf8},
      {"C.utf8", GlyphMode::kUtf8},
      {"ANSI_X3.4-1968", GlyphMode::kAscii},
      {"ISO-8859-1", GlyphMode::kAscii},
      {"", GlyphMode::kAscii},
  };
  for (const auto& [name, mode] : cases) EXPECT_EQ(terminal::glyph_mode_for(name), mode) << name;
}

}  // namespace
