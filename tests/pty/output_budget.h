// What a frame may cost on the wire: the limits the benchmark reports on and the suite holds.
#pragma once

#include <cstddef>

#include "pty/metered_run.h"

namespace pty {

// A redraw that changes nothing sends nothing: the cursor already waits where it was.
inline constexpr std::size_t kUnchangedFrameBytes = 0;
// A one-line scroll may spend one screen row's worth beyond the glyphs it must send: the
// scroll region where it is not set yet, the scroll, positioning, colours and the sync pair.
inline constexpr std::size_t kScrollAllowance = 80;
// A page: its positioning and colour changes within 30 % of the glyphs that changed,
// beside what every frame pays once: the sync pair (16), the move, colour and return of
// the status row's Row figure (about 20) and the window's first colour (up to 8).
inline constexpr double kPageFactor = 1.3;
inline constexpr std::size_t kPageAllowance = 48;

// The most a one-line scroll that brought `new_row` in may send: that row's glyphs,
// the glyphs that changed on the credit and status rows, and the allowance.
std::size_t scroll_budget(const ScreenShot& before, const ScreenShot& after, int new_row);
// The most a page may send for the change it made.
std::size_t page_budget(const Change& change);

}  // namespace pty
