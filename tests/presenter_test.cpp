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
#include "support/model_terminal.h"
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
using testing_support::ModelTerminal;
using testing_support::readable;
using testing_support::shows;

// A full paint's opening: no scroll region, autowrap off, the cursor shown, default
// colours, all erased.
constexpr std::string_view kFullPaint = "SYNC+ · DECSTBM · RESET ?7 · SET ?25 · SGR · ED 2 · ";
// The viewer's text window: the rows the presenter is told scroll most often.
constexpr Rect kWindow = viewer::kTextWindow;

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
      : presenter(glyphs, caps, size),
        terminal(size.rows, size.columns, caps.erase_in_background, caps.repeat_below,
                 caps.line_drawing) {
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
       "CUP 6;11 · \"X\" · CUP 25;80"},
      {"one colour change",
       {{{5, 10}, {'X', 0x1E}}},
       {24, 79},
       "CUP 6;11 · SGR 93;44 · \"X\" · CUP 25;80"},
      {"a short gap is rewritten",
       {{{5, 10}, {'X', 0x07}}, {{5, 13}, {'Y', 0x07}}},
       {24, 79},
       "CUP 6;11 · \"X  Y\" · CUP 25;80"},
      {"a long gap is jumped",
       {{{5, 10}, {'X', 0x07}}, {{5, 21}, {'Y', 0x07}}},
       {24, 79},
       "CUP 6;11 · \"X\" · CUF 10 · \"Y\" · CUP 25;80"},
      {"a move back along the row", {{{24, 70}, {'7', 0x07}}}, {24, 71}, "CUB 9 · \"7\""},
      {"a code page 437 glyph", {{{0, 0}, {0xDB, 0x07}}}, {24, 79}, "CUP · \"█\" · CUP 25;80"},
      {"nothing changed", {}, {24, 79}, ""},
      {"only the cursor moved", {}, {3, 4}, "CUP 4;5"},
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
    EXPECT_EQ(readable(rig.frame()), c.expect) << c.what;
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
// REP of any glyph, as libvterm does; by default only of ASCII, as tmux does.
const terminal::Capabilities kRepeat = with([](terminal::Capabilities& c) {
  c.repeat = true;
  c.repeat_below = terminal::kRepeatAny;
});
const terminal::Capabilities kRepeatAscii =
    with([](terminal::Capabilities& c) { c.repeat = true; });
const terminal::Capabilities kRepeatLatin1 = with([](terminal::Capabilities& c) {
  c.repeat = true;
  c.repeat_below = terminal::kRepeatLatin1;
});
const terminal::Capabilities kMono =
    with([](terminal::Capabilities& c) { c.colours = terminal::ColourMode::kMonochrome; });
const terminal::Capabilities kUnsynchronized =
    with([](terminal::Capabilities& c) { c.synchronized_output = false; });
// The VT100 line-drawing set as tmux's description (SO and SI) and xterm's (G0 designated)
// switch to it, REP of ASCII only as tmux has it, and the set named but not proven.
const terminal::Capabilities kShiftSet = with([](terminal::Capabilities& c) {
  c.repeat = c.line_drawing = true;
  c.line_drawing_form = terminal::LineDrawing::kShift;
});
const terminal::Capabilities kDesignateSet = with([](terminal::Capabilities& c) {
  c.repeat = c.line_drawing = true;
  c.line_drawing_form = terminal::LineDrawing::kDesignate;
});
const terminal::Capabilities kUnprovenSet = with([](terminal::Capabilities& c) {
  c.repeat = true;
  c.line_drawing_form = terminal::LineDrawing::kShift;
});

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
  const std::string blue20 = "CUP 6;11 · SGR 44 · ";
  const std::string spaces20 = "\"" + std::string(20, ' ') + "\"";
  const std::string frames = "\"══════════\"";  // 0xCD, the double horizontal line
  const Case cases[] = {
      {"blanks as spaces", &kPlain, 10, 20, ' ', 0x17, blue20 + spaces20 + " · CUP 25;80"},
      {"blanks by ECH", &kErase, 10, 20, ' ', 0x17, blue20 + "ECH 20 · CUP 25;80"},
      {"blanks by REP", &kRepeat, 10, 20, ' ', 0x17, blue20 + "\" \" · REP 19 · CUP 25;80"},
      // A dark background is no background in monochrome: nothing changes on screen.
      {"a blue blank in monochrome", &kMono, 10, 20, ' ', 0x17, ""},
      {"a row's tail by EL", &kErase, 40, 40, ' ', 0x70, "CUP 6;41 · SGR 47 · EL · CUP 25;80"},
      {"a row's tail in reverse video", &kMono, 40, 40, ' ', 0x70,
       "CUP 6;41 · SGR 7 · \"" + std::string(40, ' ') + "\" · CUP 25;80"},
      {"a frame line as glyphs", &kPlain, 0, 10, 0xCD, 0x07, "CUP 6 · " + frames + " · CUP 25;80"},
      {"a frame line by REP", &kRepeat, 0, 10, 0xCD, 0x07, "CUP 6 · \"═\" · REP 9 · CUP 25;80"},
      // tmux repeats only an ASCII glyph.
      {"REP of ASCII only", &kRepeatAscii, 0, 10, 0xCD, 0x07, "CUP 6 · " + frames + " · CUP 25;80"},
      {"an ASCII run by REP", &kRepeatAscii, 0, 10, '-', 0x07, "CUP 6 · \"-\" · REP 9 · CUP 25;80"},
      // xterm repeats a glyph below U+0100 (0x82 is é), nothing above.
      {"REP of Latin-1", &kRepeatLatin1, 0, 10, 0x82, 0x07, "CUP 6 · \"é\" · REP 9 · CUP 25;80"},
      {"no REP beyond Latin-1", &kRepeatLatin1, 0, 10, 0xCD, 0x07,
       "CUP 6 · " + frames + " · CUP 25;80"},
      {"bright text in monochrome", &kMono, 0, 3, 'x', 0x1F, "CUP 6 · SGR 1 · \"xxx\" · CUP 25;80"},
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
    EXPECT_EQ(readable(rig.frame()), c.expect) << c.what;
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
  EXPECT_EQ(readable(rig.frame()), "CUP 6 · SGR 93 · \"ab  cd\" · CUP 25;80");
  EXPECT_TRUE(shows(rig.terminal, rig.screen));
}

TEST(Presenter, ColourIsSentOnlyWhereTheAttributeChanges) {
  Rig rig;
  rig.frame();
  rig.text(3, 0, "aaaa", 0x1F);
  rig.text(4, 0, "bbbb", 0x1F);
  EXPECT_EQ(readable(rig.frame()), "CUP 4 · SGR 97;44 · \"aaaa\" · CR · LF · \"bbbb\" · CUP 25;80");
  rig.text(5, 0, "cc", 0x1F);
  EXPECT_EQ(readable(rig.frame()), "CUP 6 · \"cc\" · CUP 25;80");  // the pen carries over frames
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
  const std::string line = "\"new line" + std::string(72, ' ') + "\"";
  // LF at the bottom margin: the region scrolls. The incoming row is painted inside the
  // region, where the cursor already stands. The second press reaches the margin from the
  // status row's end by RI or CUP, whichever is shorter, and the row's start by CR. A
  // one-line scroll cannot tear: no synchronized update.
  const Case cases[] = {
      {"Down on 25 rows",
       {25, 80},
       true,
       "DECSTBM 2;24 · CUP 24 · LF · " + line + " · CUP 25;80",
       "RI · LF · CR · " + line + " · CUP 25;80",
       "DECSTBM"},
      {"Up on 25 rows",
       {25, 80},
       false,
       "DECSTBM 2;24 · CUP 2 · RI · " + line + " · CUP 25;80",
       "CUP 2 · RI · " + line + " · CUP 25;80",
       "DECSTBM"},
      {"Down on 24 rows",
       {24, 80},
       true,
       "DECSTBM 1;23 · CUP 23 · LF · " + line + " · CUP 24;80",
       "RI · LF · CR · " + line + " · CUP 24;80",
       "DECSTBM"},
      // Wider than the screen: the scroll goes in default colours (see the model's scroll).
      {"Up on a tall wide terminal",
       {40, 120},
       false,
       "SGR · DECSTBM 2;24 · CUP 2 · RI · SGR 37;40 · " + line + " · CUP 25;80",
       "SGR · CUP 2 · RI · SGR 37;40 · " + line + " · CUP 25;80",
       "DECSTBM"},
  };
  for (const Case& c : cases) {
    Rig rig(c.size);
    fill_rows(rig);
    rig.frame();
    const int first = c.size.rows == 24 ? 1 : 0;
    for (const std::string* expect : {&c.first, &c.second}) {
      rig.scroll(kWindow, 1, c.up);
      rig.text(c.up ? 23 : 1, 0, "new line");
      EXPECT_EQ(readable(rig.frame()), *expect) << c.what;
      EXPECT_TRUE(shows(rig.terminal, rig.screen, first)) << c.what;
    }
    // Leaving: the region goes; the caller moves the cursor next.
    const std::string leave = rig.presenter.hand_back(rig.screen);
    EXPECT_EQ(readable(leave), c.hand_back) << c.what;
    rig.terminal.feed(leave);
    EXPECT_FALSE(rig.terminal.has_region()) << c.what;
    rig.screen.set_cursor({first, 0});
    EXPECT_TRUE(shows(rig.terminal, rig.screen, first)) << c.what;
    EXPECT_EQ(rig.presenter.hand_back(rig.screen), "") << c.what << ": nothing left to undo";
  }
}

// The presenter knows no layout: a scroll of any whole rows becomes a terminal scroll
// of those rows, several of them one after another, each region set where it changes.
TEST(Presenter, AnyFullWidthRowsScrollOnTheTerminal) {
  struct Case {
    const char* what;
    TerminalSize size;
    std::vector<ScrollHint> hints;
    std::string scrolls;  // the frame's opening, up to the painting of what came in
  };
  // LF at a region's bottom margin scrolls it up; RI at its top margin, down.
  const Case cases[] = {
      {"rows 5 to 12 up", {25, 80}, {{{5, 0, 12, 79}, 1, true}}, "DECSTBM 6;13 · CUP 13 · LF"},
      {"rows 0 to 24 down by two",
       {25, 80},
       {{{0, 0, 24, 79}, 2, false}},
       "DECSTBM 1;25 · CUP · RI · RI"},
      {"two regions",
       {25, 80},
       {{{3, 0, 9, 79}, 1, true}, {{12, 0, 20, 79}, 1, false}},
       "DECSTBM 4;10 · CUP 10 · LF · DECSTBM 13;21 · CUP 13 · RI"},
      // On 24 rows the credit row is not on the terminal: only the rows it shows scroll.
      {"from the hidden row, 24 rows",
       {24, 80},
       {{{0, 0, 10, 79}, 1, true}},
       "DECSTBM 1;10 · CUP 10 · LF"},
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
    EXPECT_TRUE(readable(out).starts_with(c.scrolls + " · ")) << c.what << ": " << readable(out);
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
  EXPECT_EQ(readable(rig.frame()), "CUP 6 · SGR 37 · \"x\" · CUP 25;80 · SGR 97 · DECSC")
      << "at rest where the last frame left it: saved, in the pen of its cell";
  rig.text(5, 1, "y");
  EXPECT_EQ(readable(rig.frame()), "CUP 6;2 · SGR 37 · \"y\" · DECRC");
  EXPECT_TRUE(shows(rig.terminal, rig.screen));

  // The status row first, from the cursor, in the restored pen; then the scroll, whose
  // new row comes in blank in that pen's background.
  const std::string expect[] = {
      "CUB 6 · \"2\" · DECSTBM 2;24 · CUP 24 · LF · SGR 37 · \"new line\" · DECRC",
      "CUB 6 · \"3\" · RI · LF · CR · SGR 37 · \"new line\" · DECRC",
  };
  for (int k = 0; k < 2; ++k) {
    rig.scroll(kWindow, 1, true);
    rig.text(23, 0, "new line");
    rig.text(24, 73, std::to_string(2 + k), 0x0F);
    EXPECT_EQ(readable(rig.frame()), expect[k]) << "Down " << k + 1;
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
  EXPECT_EQ(readable(out).find("DECSTBM"), std::string::npos) << "no scroll region";
  EXPECT_TRUE(shows(rig.terminal, rig.screen));
  // Scrolls of other rectangles or counts never reach the terminal as scrolls.
  for (const ScrollHint h : {ScrollHint{{1, 0, 23, 40}, 1, true},
                             ScrollHint{{24, 0, 24, 79}, 1, true}, ScrollHint{kWindow, 23, true}}) {
    rig.scroll(h.rect, h.lines, h.up);
    const std::string other = rig.frame();
    EXPECT_EQ(readable(other).find("DECSTBM"), std::string::npos) << readable(other);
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
    EXPECT_EQ(readable(out).find("DECSTBM 2;24") != std::string::npos, c.scrolls)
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

// A new page of lines shorter than the last: where the terminal erases in the background,
// scrolling the whole window away leaves its rows blank, and the page goes without an erase
// after each line; elsewhere the rows it brings in are unknown, and the page is painted.
TEST(Presenter, APageOfShorterLinesGoesAsAScrollOfTheWindow) {
  const auto line = [](int n, int length) {
    std::string s;
    std::mt19937 letters(static_cast<unsigned>(n));
    for (int k = 0; k < length; ++k) s += static_cast<char>('a' + letters() % 26);
    return s;
  };
  for (const terminal::Capabilities* caps : {&kErase, &kPlain}) {
    Rig rig({}, GlyphMode::kUtf8, *caps);
    for (int r = 1; r <= 23; ++r) rig.text(r, 0, line(r, 70));
    rig.frame();
    rig.scroll(kWindow, 0, true);  // the window clear of a full redraw
    for (int r = 1; r <= 23; ++r) rig.text(r, 0, line(100 + r, 20));
    const std::string out = readable(rig.frame());
    const bool erases = caps == &kErase;
    EXPECT_EQ(out.find("DECSTBM 2;24") != std::string::npos, erases) << out;
    if (erases) {
      // Only the row the scroll keeps, now at the top, has a tail to erase.
      EXPECT_EQ(out.find(" EL "), out.rfind(" EL ")) << out;
    }
    EXPECT_TRUE(shows(rig.terminal, rig.screen));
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
      ASSERT_TRUE(readable(out).starts_with(kFullPaint)) << readable(out).substr(0, 80);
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

// A frame that changes a few rows (a one-line scroll and the status row) cannot be seen half
// made; one that changes more goes inside a synchronized update, where the terminal has one.
TEST(Presenter, OnlyFramesThatCanTearAreSynchronized) {
  struct Case {
    const char* what;
    int rows;  // rows changed
    const terminal::Capabilities* caps;
    bool synchronized;
  };
  const Case cases[] = {
      {"one row", 1, &kPlain, false},
      {"three rows", 3, &kPlain, false},
      {"four rows", 4, &kPlain, true},
      {"a page", 23, &kPlain, true},
      {"a page, no synchronized output", 23, &kUnsynchronized, false},
  };
  for (const Case& c : cases) {
    Rig rig({}, GlyphMode::kUtf8, *c.caps);
    const std::string first = readable(rig.frame());
    EXPECT_EQ(first.starts_with("SYNC+ · "), c.caps->synchronized_output)
        << c.what << ": a full paint erases first";
    for (int r = 0; r < c.rows; ++r) rig.text(1 + r, 0, "changed");
    const std::string out = readable(rig.frame());
    EXPECT_EQ(out.starts_with("SYNC+ · "), c.synchronized) << c.what << ": " << out;
    EXPECT_EQ(out.ends_with(" · SYNC-"), c.synchronized) << c.what << ": " << out;
    EXPECT_TRUE(shows(rig.terminal, rig.screen)) << c.what;
  }
}

// The last frame draws what changed without placing the cursor, which the caller moves
// next, and drops the scroll region; nothing when nothing is left to do.
TEST(Presenter, TheLastFrameSendsNoMoveThatIsOverridden) {
  Rig rig;
  fill_rows(rig);
  rig.frame();
  EXPECT_EQ(rig.presenter.hand_back(rig.screen), "") << "nothing changed, nothing set";
  rig.scroll(kWindow, 1, true);
  rig.frame();
  // The viewer clears the status row and puts its cursor on the row above.
  rig.screen.set_cursor({24, 0});
  rig.screen.write_char(' ', 0x07, 80);
  rig.screen.set_cursor({23, 0});
  const std::string leave = rig.presenter.hand_back(rig.screen);
  EXPECT_EQ(readable(leave), "CR · \"" + std::string(11, ' ') + "\" · DECSTBM")
      << "the status row cleared from where the cursor stands, and no move to row 24";
}

// Answers that name the terminal reach the frames that follow: tmux known by its version
// erases characters where its description says nothing of ECH.
TEST(Presenter, TakesWhatTheTerminalsAnswersProve) {
  const terminal::Capabilities hint = terminal::capabilities_for(
      terminal::read_description("tmux-256color"), {.term = "tmux-256color"});
  Rig rig({}, GlyphMode::kUtf8, hint);
  fill_rows(rig);
  rig.frame();
  const auto blank_run = [&rig](int row) {
    rig.screen.set_cursor({row, 0});
    rig.screen.write_char(' ', 0x17, 20);
    rig.screen.set_cursor({24, 79});
    return readable(rig.frame());
  };
  EXPECT_EQ(blank_run(5),
            "CUP 6 · SGR 44 · \"" + std::string(20, ' ') + "\" · CUP 25;80 · SGR 40 · DECSC");
  terminal::TerminalReports reports;
  reports.terminal_version = "tmux 3.3a";
  rig.presenter.take_answers(reports);
  rig.terminal = ModelTerminal(25, 80, true);  // erasing in the background from now on
  rig.presenter.repaint_all();
  rig.frame();
  EXPECT_EQ(blank_run(6), "CUP 7 · SGR 44 · ECH 20 · DECRC");
  EXPECT_TRUE(shows(rig.terminal, rig.screen));
}

TEST(Presenter, RepaintAllEraseAndPaintAgain) {
  Rig rig;
  fill_rows(rig);
  rig.frame();
  rig.terminal.feed("\x1b[?7l\x1b[5;5Hjunk from another writer");
  rig.presenter.repaint_all();
  const std::string out = rig.frame();
  EXPECT_TRUE(readable(out).starts_with(kFullPaint)) << readable(out).substr(0, 80);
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

// Box-drawing glyphs in the line-drawing set: one ASCII byte each, so REP repeats them
// where the terminal repeats only ASCII; the set goes on only where that pays, stays on
// over the ASCII it shows alike and is off at the end of every frame.
TEST(Presenter, LineDrawingSetCarriesBoxGlyphsInOneByte) {
  struct Case {
    const char* what;
    const terminal::Capabilities* caps;
    std::string cells;  // code page 437, from row 5's first column
    std::string expect;
  };
  const std::string line(70, '\xC4');  // ─
  const std::string ten(10, '\xC4');
  std::string drawn;
  for (int k = 0; k < 70; ++k) drawn += "─";
  const Case cases[] = {
      {"a frame line, shifted to", &kShiftSet, line,
       "CUP 6 · ESC (B · ESC )0 · SO · \"q\" · REP 69 · SI · CUP 25;80"},
      {"a frame line, designated", &kDesignateSet, line,
       "CUP 6 · ESC (0 · \"q\" · REP 69 · ESC (B · CUP 25;80"},
      {"a terminal not proven to draw the set", &kUnprovenSet, line,
       "CUP 6 · \"" + drawn + "\" · CUP 25;80"},
      {"a lone bar among lowercase", &kShiftSet, "ab \xB3 cd", "CUP 6 · \"ab │ cd\" · CUP 25;80"},
      {"capitals, digits and blanks in the set", &kShiftSet,
       "\xDA" + ten + " NOTES 1995 " + ten + "\xBF",
       "CUP 6 · ESC (B · ESC )0 · SO · \"lq\" · REP 9 · \" NOTES 1995 q\" · REP 9 · \"k\" · SI · "
       "CUP 25;80"},
      // libvterm draws the set's ≤ and ≥ as ⩽ and ⩾.
      {"no ≥ in the set", &kShiftSet, std::string(4, '\xF2'), "CUP 6 · \"≥≥≥≥\" · CUP 25;80"},
      // tmux shows + , - . and 0 as arrows and a block in the set.
      {"lowercase and plus out of it", &kShiftSet, ten + " a+b " + ten,
       "CUP 6 · ESC (B · ESC )0 · SO · \"q\" · REP 9 · \" \" · SI · \"a+b \" · SO · \"q\" · REP 9 "
       "· "
       "SI · CUP 25;80"},
  };
  for (const Case& c : cases) {
    Rig rig({}, GlyphMode::kUtf8, *c.caps);
    rig.frame();
    rig.text(5, 0, c.cells);
    EXPECT_EQ(readable(rig.frame()), c.expect) << c.what;
    EXPECT_TRUE(shows(rig.terminal, rig.screen)) << c.what;
  }
  // ASCII mode's look-alikes are what the terminal is to show: never the set.
  Rig ascii({}, GlyphMode::kAscii, kShiftSet);
  ascii.frame();
  ascii.text(5, 0, line);
  EXPECT_EQ(readable(ascii.frame()), "CUP 6 · \"-\" · REP 69 · CUP 25;80");
}

// DECRC brings back the character sets DECSC saved with the cursor: a save from before G1
// held the set must not be restored once it does, or the next line shows as letters.
TEST(Presenter, LineDrawingOutlivesTheSavedCursor) {
  terminal::Capabilities caps = kShiftSet;
  caps.cursor_save = true;
  Rig rig({}, GlyphMode::kUtf8, caps);
  std::string all = rig.frame();
  rig.text(24, 0, "Row 1");
  all += rig.frame();  // the cursor rests where it did: saved
  for (int row = 3; row < 8; ++row) {
    rig.text(row, 0, std::string(40, '\xC4'));
    rig.text(24, 4, std::to_string(row));
    const std::string out = rig.frame();
    all += out;
    EXPECT_TRUE(shows(rig.terminal, rig.screen)) << "row " << row << ": " << readable(out);
  }
  // G1 is given the set once; the frames after it end by DECRC.
  std::size_t designations = 0;
  for (std::size_t at = 0; (at = all.find("\x1b)0", at)) != std::string::npos; ++at) ++designations;
  EXPECT_EQ(designations, 1u);
  EXPECT_NE(all.rfind("\x1b\x38"), std::string::npos);
}

// Random operations against the terminal model: the terminal always ends up showing
// exactly the screen, whatever mix of writes, scrolls, clears and resizes came before.
void random_operations(const terminal::Capabilities& caps);

TEST(Presenter, RandomOperationsAlwaysLeaveTheTerminalRight) {
  const terminal::Capabilities all = with([](terminal::Capabilities& c) {
    c.erase_in_background = c.erase_characters = c.erase_line = c.repeat = c.cursor_save = true;
  });
  // tmux's set: all of it, REP of ASCII only, the line-drawing set by SO and SI; and the
  // same with the set designated to G0.
  const terminal::Capabilities tmux = [&all] {
    terminal::Capabilities c = all;
    c.repeat_below = terminal::kRepeatAscii;
    c.line_drawing = true;
    c.line_drawing_form = terminal::LineDrawing::kShift;
    return c;
  }();
  const terminal::Capabilities designated = [&tmux] {
    terminal::Capabilities c = tmux;
    c.line_drawing_form = terminal::LineDrawing::kDesignate;
    return c;
  }();
  for (const terminal::Capabilities* caps :
       {&kPlain, &kErase, &kRepeat, &all, &tmux, &designated}) {
    SCOPED_TRACE(caps == &kPlain    ? "plain"
                 : caps == &kErase  ? "erase"
                 : caps == &kRepeat ? "repeat"
                 : caps == &all     ? "all"
                 : caps == &tmux    ? "tmux"
                                    : "designated");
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
