// The label jump for F1 to F10: the next marker with the key's label, wrapping round.
#include "viewer/label_jump.h"

#include "viewer/commands.h"
#include "viewer/wrap_scan.h"

namespace viewer {

std::optional<document::Position> scan_marker(const document::Image& image,
                                              document::Position start, std::uint8_t label) {
  document::Position p = start;
  for (;;) {
    std::uint8_t b = image.at(p++);
    if (b == '\r') return std::nullopt;
    // A tilde may begin a marker; the byte after "#" that is not the label is looked
    // at afresh, since it may itself be the tilde of the marker sought.
    while (b == '~') {
      const document::Position tilde = p - 1;
      const std::uint8_t n = image.at(p++);
      if (n == '\r') return std::nullopt;
      if (n != '#') break;  // an escaped tilde, a colour code or a lone tilde
      const std::uint8_t k = image.at(p++);
      if (k == '\r') return std::nullopt;
      if (k == label) return tilde;
      b = k;
    }
  }
}

Reentry jump_to_label(State& state, std::uint8_t label) {
  const auto hit = wrap_scan(state, ScanStart::kPastOffset, [&](document::Position start) {
    return scan_marker(state.image, start, label);
  });
  if (hit) state.view = View{hit->line, hit->offset};
  return Reentry::kFullRedraw;
}

}  // namespace viewer
