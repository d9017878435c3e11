// The document's lines as cells a reader sees: each glyph with its attribute, and the labels met.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "document/image.h"

namespace publish {

struct Cell {
  std::uint8_t byte;       // the code page 437 byte shown
  std::uint8_t attribute;  // the attribute it is drawn in
};

// A label marker, by the cell before which it stands.
struct Label {
  std::size_t cell;
  std::uint8_t label;
};

struct ShownLine {
  std::uint8_t attribute_at_start;  // the attribute in force when the line begins
  std::vector<Cell> cells;          // every cell the line shows, with no screen edge
  std::vector<Label> labels;
};

// Every line of the image through the markup scanner, the attribute carried from line to line
// from 0x07, as a reader going down the document sees it.
std::vector<ShownLine> shown_lines(const document::Image& image);

// Whether a cell shows as a blank: a space glyph, whatever its byte.
bool blank(const Cell& cell);

// The number of cells left once trailing blanks are dropped. Given the background a page shows
// (0x00 to 0x70), a blank on any other background counts as shown.
std::size_t shown_length(const ShownLine& line, std::optional<std::uint8_t> page_background);

}  // namespace publish
