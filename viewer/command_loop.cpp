// The command loop: key table, key reader, command table and the four re-entry points.
#include "viewer/command_loop.h"

#include <array>
#include <optional>

#include "viewer/commands.h"
#include "viewer/line_renderer.h"
#include "viewer/screen_layout.h"

namespace viewer {
namespace {

struct Binding {
  std::uint8_t scan;
  Command command;
};

// Searched in this order; the function keys are a fourteenth entry of their own.
constexpr std::array<Binding, 13> kKeyTable = {{
    {0x4B, scroll_left},
    {0x4D, scroll_right},
    {0x47, go_home},
    {0x4F, go_end},
    {0x01, quit},
    {0x49, page_up},
    {0x51, page_down},
    {0x50, line_down},
    {0x48, line_up},
    {0x14, print_document},
    {0x21, find_text},
    {0x2E, continue_find},
    {0x31, go_to_line},
}};
constexpr std::uint8_t kF1 = 0x3B;
constexpr std::uint8_t kF10 = 0x44;

struct Selection {
  Command command;
  std::uint8_t label;
};

// Only the scan code counts, so letters run in either case and with Ctrl or Alt;
// keys that select nothing are dropped here without a trace.
Selection read_command(State& state) {
  for (;;) {
    const std::uint8_t scan = state.console.read_key().scan;
    for (const auto& binding : kKeyTable)
      if (binding.scan == scan) return {binding.command, 0};
    if (scan >= kF1 && scan <= kF10)
      return {jump_to_label, static_cast<std::uint8_t>(scan == kF10 ? '0' : scan - 0x0A)};
  }
}

}  // namespace

void run(State& state) {
  Reentry next = Reentry::kStartColourRedraw;
  for (;;) {
    // Each point runs on into the ones below it.
    switch (next) {
      case Reentry::kStartColourRedraw:
        apply_start_colour(state);
        [[fallthrough]];
      case Reentry::kFullRedraw:
        window_clear(state);
        page_draw(state);
        [[fallthrough]];
      case Reentry::kStatusRedraw:
        status_redraw(state);
        [[fallthrough]];
      case Reentry::kNextKey: {
        const auto selection = read_command(state);
        next = selection.command(state, selection.label);
        break;
      }
      case Reentry::kQuit:
        return;
    }
  }
}

Reentry quit(State& state, std::uint8_t) {
  state.console.scroll_down({kStatusRow, 0, kStatusRow, console::kColumns - 1}, 0, 0x07);
  state.console.set_cursor({23, 0});
  return Reentry::kQuit;
}

}  // namespace viewer
