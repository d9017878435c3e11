// What a terminal emulator must show for the engine's TextScreen, and the first cell that differs.
#pragma once

#include <string>

#include "console/text_screen.h"
#include "pty/emulator.h"

namespace pty {

enum class Palette {
  kAnsi16,      // indexed colours 0-15
  kBoldBright,  // the Linux console's: indexed colours 0-7, bright foregrounds bold
  kTrueColour,  // RGB of the VGA palette
  kMonochrome,  // no colours: reverse for light backgrounds, bold for bright, blink
};

enum class Glyphs {
  kUtf8,   // code page 437 glyphs
  kAscii,  // look-alikes for a locale that is not UTF-8
};

struct Expectation {
  Palette palette = Palette::kAnsi16;
  Glyphs glyphs = Glyphs::kUtf8;
};

// The emulator cell a TextScreen cell becomes.
pty::TermCell expected_cell(console::Cell cell, const Expectation& how);

// Empty when the emulator shows `expected` and its cursor; otherwise the first cell (or
// the cursor) that differs, with both rows for context. A blank matches a blank of the
// same background (and reverse video): its foreground, bold and blink do not show. A 24-row
// terminal shows rows 1 to 24; cells beyond the 80 x 25 screen must be blank in the default
// colours.
std::string difference(const console::TextScreen& expected, const pty::Emulator& actual,
                       const Expectation& how);

}  // namespace pty
