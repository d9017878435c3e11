// The field editor: edits an input field in place on the screen until Enter or Esc.
#pragma once

#include "viewer/input_field.h"
#include "viewer/state.h"

namespace viewer {

enum class EndKey { kEnter, kEsc };

// The field starts at the cursor's cell; on Esc every cell is empty.
EndKey edit_field(State& state, InputField& field);

}  // namespace viewer
