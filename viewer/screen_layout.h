// The screen's fixed parts: credit row, text window clear, page draw and status row.
#pragma once

#include <array>
#include <cstdint>

#include "viewer/state.h"

namespace viewer {

inline constexpr int kCreditRow = 0;
inline constexpr int kStatusRow = 24;
inline constexpr std::uint8_t kFrameAttribute = 0x0F;  // credit and status rows

// 80 stored bytes: a zero, the 78 characters of the notice, a zero.
extern const std::array<std::uint8_t, 80> kCreditText;

// Clears the text window in the current attribute and writes the credit row.
void window_clear(State& state);
// Draws the 23 rows of the text window from the view state.
void page_draw(State& state);
// The 80 status characters for a view, with Row and Col filled in.
std::array<std::uint8_t, 80> status_text(const View& view);
// Writes the status row cell by cell; the cursor ends at row 24, column 79.
void status_redraw(State& state);

}  // namespace viewer
