// A screen row as page markup: runs of cells in one attribute, glyphs as text, colours as classes.
#pragma once

#include <array>
#include <string>

#include "console/text_screen.h"

namespace web {

using Row = std::array<console::Cell, console::kColumns>;

// The row's cells as spans, one per run of equal attributes: `<span class="fF bB">` with the
// foreground 0 … 15 and the background 0 … 7, and " k" when the cell blinks. Each cell is
// its glyph as code page 437 shows it, escaped for HTML, so no cell can become markup.
std::string row_markup(const Row& row);

// The style sheet for those classes: the VGA palette's colours, and blinking.
std::string palette_style();

}  // namespace web
