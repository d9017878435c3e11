// The wrap-around scan: the order in which the label jump and the search visit lines.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include "viewer/state.h"

namespace viewer {

struct Hit {
  std::int16_t line = 0;
  std::int16_t offset = 0;  // raw bytes from the line's start to the hit
  friend bool operator==(const Hit&, const Hit&) = default;
};

// Scans one line from a text position up to the line's CR; gives the position of
// a hit, or nothing.
using LineScan = std::function<std::optional<document::Position>(document::Position start)>;

enum class ScanStart {
  kPastOffset,  // the top line from one byte past the horizontal offset first
  kNextLine,    // the line after the top line first
};

// Visits the top line past the offset (kPastOffset only), the lines after it to the
// last, then the lines from the first up to the top line, each whole. The first hit
// ends the scan.
std::optional<Hit> wrap_scan(const State& state, ScanStart from, const LineScan& scan);

}  // namespace viewer
