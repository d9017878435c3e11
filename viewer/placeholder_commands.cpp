// Commands whose prompts are still to come: for now each only redraws the screen.
#include "viewer/commands.h"

namespace viewer {

Reentry print_document(State&, std::uint8_t) { return Reentry::kFullRedraw; }

}  // namespace viewer
