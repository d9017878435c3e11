// The viewer's commands; each runs on the state and names where the loop goes on.
#pragma once

#include <cstdint>

#include "viewer/state.h"

namespace viewer {

// `label` is the label character for the label jump and unused by the others.
using Command = Reentry (*)(State& state, std::uint8_t label);

Reentry scroll_left(State& state, std::uint8_t label);
Reentry scroll_right(State& state, std::uint8_t label);
Reentry go_home(State& state, std::uint8_t label);
Reentry go_end(State& state, std::uint8_t label);
Reentry quit(State& state, std::uint8_t label);
Reentry page_up(State& state, std::uint8_t label);
Reentry page_down(State& state, std::uint8_t label);
Reentry line_down(State& state, std::uint8_t label);
Reentry line_up(State& state, std::uint8_t label);
Reentry print_document(State& state, std::uint8_t label);
Reentry find_text(State& state, std::uint8_t label);
Reentry continue_find(State& state, std::uint8_t label);
Reentry go_to_line(State& state, std::uint8_t label);
Reentry jump_to_label(State& state, std::uint8_t label);

}  // namespace viewer
