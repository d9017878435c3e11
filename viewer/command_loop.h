// The command loop: start, the re-entry points, the key reader and the command table.
#pragma once

#include "viewer/state.h"

namespace viewer {

// Runs the viewer from its start, with the view the state holds (top line 0 and no
// offset for a fresh state), until Quit. Throws console::InputClosed through
// when the keyboard goes away.
void run(State& state);

}  // namespace viewer
