// The label jump's marker scan, shared with tests.
#pragma once

#include <cstdint>
#include <optional>

#include "document/image.h"

namespace viewer {

// Steps through one line's markup from `start` up to its CR for the marker "~#" + label, as
// the renderer reads it; gives the position of the marker's tilde.
std::optional<document::Position> scan_marker(const document::Image& image,
                                              document::Position start, std::uint8_t label);

}  // namespace viewer
