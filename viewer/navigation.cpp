// The eight navigation commands: sideways steps, Home, End, paging and one-line scrolls.
#include <algorithm>

#include "console/key_path.h"
#include "viewer/commands.h"
#include "viewer/line_renderer.h"
#include "viewer/screen_layout.h"

namespace viewer {
namespace {

// Commands here change the view's top line and horizontal offset, and their return value tells the
// command loop how much to redraw. Sideways steps, Home, End and paging leave the drawing to that
// redraw. The one-line scrolls shift the text window themselves, draw the single row this exposes
// and ask only for the status row.
constexpr int kHorizontalStep = 20;
constexpr int kHorizontalLimit = 1020;

void clamp_top_line(State& state) {
  auto& top = state.view.top_line;
  if (top < 0) {
    // With 10 lines the last top line is 10 - 23 = -13, so the top must become 0. With 100 lines
    // the limit is 77: a search may leave the top at 90, and page down then gives 112, cut to 77.
    top = 0;
  } else if (last_top_line(state.image) <= 0) {
    top = 0;
  } else if (top > last_top_line(state.image)) {
    top = static_cast<std::int16_t>(last_top_line(state.image));
  }
}

}  // namespace

Reentry scroll_left(State& state, std::uint8_t) {
  state.view.offset = static_cast<std::int16_t>(std::max(0, state.view.offset - kHorizontalStep));
  return Reentry::kFullRedraw;
}

Reentry scroll_right(State& state, std::uint8_t) {
  state.view.offset =
      static_cast<std::int16_t>(std::min(kHorizontalLimit, state.view.offset + kHorizontalStep));
  return Reentry::kFullRedraw;
}

Reentry go_home(State& state, std::uint8_t) {
  state.view = View{};
  return Reentry::kStartColourRedraw;
}

Reentry go_end(State& state, std::uint8_t) {
  state.view.offset = 0;
  state.view.top_line = static_cast<std::int16_t>(last_top_line(state.image));
  clamp_top_line(state);
  return Reentry::kFullRedraw;
}

CONSOLE_KEY_PATH Reentry page_down(State& state, std::uint8_t) {
  state.view.top_line = static_cast<std::int16_t>(state.view.top_line + kPageStep);
  clamp_top_line(state);
  return Reentry::kFullRedraw;
}

CONSOLE_KEY_PATH Reentry page_up(State& state, std::uint8_t) {
  if (state.view.top_line == 0) return Reentry::kNextKey;
  state.view.top_line = static_cast<std::int16_t>(state.view.top_line - kPageStep);
  clamp_top_line(state);
  return Reentry::kFullRedraw;
}

CONSOLE_KEY_PATH Reentry line_up(State& state, std::uint8_t) {
  if (state.view.top_line == 0) return Reentry::kNextKey;
  --state.view.top_line;
  state.console.scroll_down(kTextWindow, 1, state.attribute);
  draw_offset_line(state, kTextTop, state.view.top_line);
  return Reentry::kStatusRedraw;
}

CONSOLE_KEY_PATH Reentry line_down(State& state, std::uint8_t) {
  // A document shorter than the window never scrolls: its last top line is below 0.
  if (state.view.top_line >= last_top_line(state.image)) return Reentry::kStatusRedraw;
  ++state.view.top_line;
  state.console.scroll_up(kTextWindow, 1, state.attribute);
  draw_offset_line(state, kTextBottom, state.view.top_line + kTextRows - 1);
  return Reentry::kStatusRedraw;
}

}  // namespace viewer
