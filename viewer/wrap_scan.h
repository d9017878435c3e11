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

// Scans the text positions [from, to), which may span lines, for something that never holds
// a CR or LF; gives the position of the first hit, or nothing.
using RangeScan = std::function<std::optional<document::Position>(document::Position from,
                                                                  document::Position to)>;

// The same visit in the same order as wrap_scan, in two ranges of the text instead of line by
// line: from where wrap_scan starts to the text's end, then from the text's start to the top
// line's end. A hit that holds no line break lies within one line, so each range gives the
// hit that wrap_scan's lines would, and a scan of the whole text runs without a call per line.
std::optional<Hit> wrap_search(const State& state, ScanStart from, const RangeScan& scan);

}  // namespace viewer
