// The wrap-around scan shared by the label jump, Find and Continue.
#include "viewer/wrap_scan.h"

namespace viewer {

// Both functions look for a hit from the current view onwards, wrap past the document's end and
// finish with the whole top line, turning a text position into a line and an offset within it.
// This one calls the scan once per line, while wrap_search covers the same order in two ranges and
// works out the line afterwards. An empty document or a top line outside it gives no hit.
std::optional<Hit> wrap_scan(const State& state, ScanStart from, const LineScan& scan) {
  const auto& image = state.image;
  const int lines = image.line_count();
  const int top = state.view.top_line;
  auto in_line = [&](int line, document::Position start) -> std::optional<Hit> {
    const auto hit = scan(start);
    if (!hit) return std::nullopt;
    return Hit{static_cast<std::int16_t>(line),
               static_cast<std::int16_t>(*hit - image.line_start(line))};
  };
  if (lines <= 0 || top < 0 || top >= lines) return std::nullopt;

  if (from == ScanStart::kPastOffset) {
    // Only when the top line has a byte at offset H + 1 before its CR.
    const int first = state.view.offset + 1;
    const document::Position start = image.line_start(top);
    if (first >= 0 && image.line_end(start) - start > static_cast<document::Position>(first)) {
      if (auto hit = in_line(top, start + static_cast<document::Position>(first))) return hit;
    }
  }
  for (int line = top + 1; line < lines; ++line)
    if (auto hit = in_line(line, image.line_start(line))) return hit;
  for (int line = 0; line <= top; ++line)
    if (auto hit = in_line(line, image.line_start(line))) return hit;
  return std::nullopt;
}

std::optional<Hit> wrap_search(const State& state, ScanStart from, const RangeScan& scan) {
  const auto& image = state.image;
  const int lines = image.line_count();
  const int top = state.view.top_line;
  if (lines <= 0 || top < 0 || top >= lines) return std::nullopt;
  const auto hit_at = [&](document::Position at) {
    // The last line whose start is at or before the hit, by bisection of the line table.
    int line = 0;
    for (int past = lines; past - line > 1;) {
      const int mid = line + (past - line) / 2;
      (image.line_start(mid) <= at ? line : past) = mid;
    }
    return Hit{static_cast<std::int16_t>(line),
               static_cast<std::int16_t>(at - image.line_start(line))};
  };
  const document::Position top_end = image.line_start(top + 1);
  document::Position first = top_end;
  if (from == ScanStart::kPastOffset) {
    const int past = state.view.offset + 1;
    const document::Position start = image.line_start(top);
    // At offset 20 the scan begins at byte 21, so the line needs at least 22 bytes before its end;
    // otherwise the first range begins at the next line.
    if (past >= 0 && image.line_end(start) - start > static_cast<document::Position>(past))
      first = start + static_cast<document::Position>(past);
  }
  if (const auto at = scan(first, image.text_length())) return hit_at(*at);
  if (const auto at = scan(0, top_end)) return hit_at(*at);
  return std::nullopt;
}

}  // namespace viewer
