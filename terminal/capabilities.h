// The terminal's capabilities: what its terminfo description says, what our tests prove, what it
// answers.
#pragma once

#include <optional>
#include <string>

#include "terminal/colour.h"

namespace terminal {

// What the presenter may use on one terminal. Pure data: the presenter's choices follow
// from it alone.
struct Capabilities {
  bool cursor_addressing = true;  // CUP; without it the viewer cannot run
  ColourMode colours = ColourMode::kAnsi16;
  bool erase_in_background = false;  // erased cells take the current background (bce)
  bool erase_characters = false;     // ECH
  bool erase_line = true;            // EL
  bool repeat = false;               // REP repeats the last glyph
  bool repeat_beyond_ascii = true;   // and does so for a glyph of several UTF-8 bytes too
  bool scroll_region = true;         // DECSTBM, and IND and RI within it
  bool cursor_save = false;          // DECSC and DECRC: the cursor and its pen, kept and restored
  bool synchronized_output = false;  // mode 2026, known only from the terminal's answer
  friend bool operator==(const Capabilities&, const Capabilities&) = default;
};

// What a terminfo description says about the capabilities above.
struct Description {
  bool cursor_addressing = false;  // cup
  int colours = -1;                // colors; -1 when absent
  bool back_colour_erase = false;  // bce
  bool erase_characters = false;   // ech
  bool erase_line = false;         // el
  bool repeat = false;             // rep
  bool scroll_region = false;      // csr
  bool cursor_save = false;        // sc and rc, as DECSC and DECRC (ESC 7, ESC 8)
};

// The environment's part: the variables that name or qualify the terminal, as the
// program's one reader of its environment found them.
struct Environment {
  std::optional<std::string> term;       // TERM
  std::optional<std::string> colorterm;  // COLORTERM
  bool no_color = false;                 // NO_COLOR set and not empty
  bool inside_tmux = false;              // TMUX set: the terminal is a tmux pane
};

// The description of a terminal type through the system's terminfo library; nothing
// when the library knows no such type.
std::optional<Description> read_description(const std::string& term);

// The capabilities for a terminal from its description (nothing: an unknown type) and
// the environment. An unset TERM, or a description without cursor addressing (dumb),
// gives none. An unknown type is taken as a plain ANSI terminal. A tmux pane gets what
// tmux 3.3 is proven to do beyond its description: erase in the current background,
// ECH, and REP of an ASCII glyph (it ignores REP after any other).
Capabilities capabilities_for(const std::optional<Description>& description,
                              const Environment& environment);

}  // namespace terminal
