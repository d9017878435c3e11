// The markup line renderer: draws one document line, applying colour codes as it meets them.
#pragma once

#include <cstdint>

#include "viewer/state.h"

namespace viewer {

// Draws the line from `start` on `row`, at most 80 cells; hides markup and changes
// the current attribute at each colour code.
void draw_line(State& state, int row, document::Position start);

// A document that opens with a colour code has that colour set again.
void apply_start_colour(State& state);

// Draws line `line` on `row` skipping the horizontal offset first; a line that ends
// inside the skipped bytes leaves the row as it is.
void draw_offset_line(State& state, int row, int line);

}  // namespace viewer
