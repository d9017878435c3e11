// The command loop: key table, key reader, command table and the four re-entry points.
#include "viewer/command_loop.h"

#include <array>
#include <optional>

#include "console/key_path.h"
#include "console/pc_keys.h"
#include "viewer/commands.h"
#include "viewer/line_renderer.h"
#include "viewer/screen_layout.h"

namespace viewer {
namespace {

using console::Scan;

struct Binding {
  std::uint8_t scan;
  Command command;
};

// Searched in this order; the function keys are a fourteenth entry of their own.
constexpr std::array<Binding, 13> kKeyTable = {{
    {Scan::kLeft, scroll_left},
    {Scan::kRight, scroll_right},
    {Scan::kHome, go_home},
    {Scan::kEnd, go_end},
    {Scan::kEsc, quit},
    {Scan::kPgUp, page_up},
    {Scan::kPgDn, page_down},
    {Scan::kDown, line_down},
    {Scan::kUp, line_up},
    {Scan::kT, print_document},
    {Scan::kF, find_text},
    {Scan::kC, continue_find},
    {Scan::kN, go_to_line},
}};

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
    // F1 … F9 jump to labels 1 … 9, F10 to label 0.
    if (scan >= Scan::kF1 && scan <= Scan::kF10)
      return {jump_to_label,
              static_cast<std::uint8_t>(scan == Scan::kF10 ? '0' : '1' + (scan - Scan::kF1))};
  }
}

}  // namespace

CONSOLE_KEY_PATH void run(State& state) {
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
  state.console.scroll_down(kStatusLine, 0, kExitAttribute);
  state.console.set_cursor(kExitCursor);
  return Reentry::kQuit;
}

}  // namespace viewer
