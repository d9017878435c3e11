// Golden screens: a screen written as its 25 rows of text and a row-by-row map of its
// attributes, kept under tests/golden/ and compared whole.
#pragma once

#include <string>
#include <vector>

#include "console/text_screen.h"

namespace testing_support {

// One cell as a golden file shows it: the glyph as UTF-8 and a short name of its colours.
struct GoldenCell {
  std::string glyph;
  std::string style;  // "0F white on black", "default": the legend's text for the cell
};
using GoldenRows = std::vector<std::vector<GoldenCell>>;

// The code page 437 glyphs and VGA attributes of a TextScreen, with the cursor.
GoldenRows golden_rows(const console::TextScreen& screen);

// The file's text: a title line, the rows between bars, the attribute map (one letter per
// cell, the same letter for the same style) and the legend of the letters, the cursor.
std::string golden_text(const std::string& title, const GoldenRows& rows,
                        const console::Position& cursor);

// Compares `text` with tests/golden/NAME.txt; empty when they agree, else the first row
// that differs. With GOLDEN_UPDATE=1 in the environment the file is written instead.
std::string check_golden(const std::string& source_dir, const std::string& name,
                         const std::string& text);

}  // namespace testing_support
