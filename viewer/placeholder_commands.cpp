// Commands whose prompts are still to come: for now each only redraws the screen.
#include "viewer/commands.h"

namespace viewer {

Reentry print_document(State&, std::uint8_t) { return Reentry::kFullRedraw; }
Reentry find_text(State&, std::uint8_t) { return Reentry::kFullRedraw; }
Reentry continue_find(State&, std::uint8_t) { return Reentry::kFullRedraw; }
Reentry go_to_line(State&, std::uint8_t) { return Reentry::kFullRedraw; }

}  // namespace viewer
