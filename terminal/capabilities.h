// The terminal's capabilities: what its terminfo description says, what our tests prove, what it
// answers.
#pragma once

#include <optional>
#include <string>

#include "terminal/colour.h"

namespace terminal {

inline constexpr char32_t kRepeatAscii = 0x80;
inline constexpr char32_t kRepeatLatin1 = 0x100;
inline constexpr char32_t kRepeatAny = 0x110000;

// How a terminal's description switches to the VT100 line-drawing set and back (smacs and
// rmacs, with enacs where it takes one): the two forms VT100 terminals share.
enum class LineDrawing {
  kNone,       // neither form, or no description
  kDesignate,  // G0 designated: ESC ( 0 in, ESC ( B out (xterm's description)
  kShift,      // G1 designated once (ESC ( B ESC ) 0), then SO in, SI out (tmux's, screen's)
};

// What the presenter may use on one terminal. Pure data: the presenter's choices follow
// from it alone.
struct Capabilities {
  bool cursor_addressing = true;  // CUP; without it the viewer cannot run
  ColourMode colours = ColourMode::kAnsi16;
  bool erase_in_background = false;  // erased cells take the current background (bce)
  bool erase_characters = false;     // ECH
  bool erase_line = true;            // EL
  bool repeat = false;               // REP repeats the last glyph
  // REP repeats only a glyph whose code point is below this: many terminals ignore it after
  // anything but ASCII (tmux 3.3), xterm after anything from U+0100 on.
  char32_t repeat_below = kRepeatAscii;
  bool scroll_region = true;         // DECSTBM, and IND and RI within it
  bool cursor_save = false;          // DECSC and DECRC: the cursor and its pen, kept and restored
  bool synchronized_output = false;  // mode 2026, known only from the terminal's answer
  // The description's way to the line-drawing set; used only where `line_drawing` is set,
  // since many terminals whose TERM names one draw the set badly or not at all.
  LineDrawing line_drawing_form = LineDrawing::kNone;
  bool line_drawing = false;  // the terminal is proven to draw the set by that form
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// What a terminfo description says about the capabilities above: the members its entries
// grant (see kTerminfoEntries in capabilities.cpp), and its number of colours.
struct Description {
  // Every member a terminfo entry sets starts unset.
  Capabilities grants = {.cursor_addressing = false, .erase_line = false, .scroll_region = false};
  int colours = -1;  // colors; -1 when absent
};

// An unknown type: the ANSI terminal the viewer has always spoken to, with nothing that a
// plain one might lack.
inline constexpr Description kPlainAnsi = {
    .grants = {.cursor_addressing = true, .erase_line = true, .scroll_region = true},
    .colours = 8,
};

// The environment's part: the variables that name or qualify the terminal, as the
// program's one reader of its environment found them.
struct Environment {
  std::optional<std::string> term = std::nullopt;       // TERM
  std::optional<std::string> colorterm = std::nullopt;  // COLORTERM
  bool no_color = false;                                // NO_COLOR set and not empty
  bool inside_tmux = false;                             // TMUX set: the terminal is a tmux pane
};

// The description of a terminal type through the system's terminfo library; nothing
// when the library knows no such type.
std::optional<Description> read_description(const std::string& term);

// The capabilities for a terminal from its description (nothing: an unknown type) and
// the environment. An unset TERM, or a description without cursor addressing (dumb),
// gives none. An unknown type is taken as a plain ANSI terminal (kPlainAnsi). A tmux
// pane ($TMUX set, TERM tmux or screen) gets what tmux 3.3 is proven to do beyond its
// description: erase in the current background, ECH and REP, and the line-drawing set by
// the description's form. REP goes only after an ASCII glyph whatever TERM says (tmux
// ignores it after any other, as most terminals do) until the terminal's answers prove
// more (proven_terminals.h); so does the line-drawing set on any other terminal.
Capabilities capabilities_for(const std::optional<Description>& description,
                              const Environment& environment);

}  // namespace terminal
