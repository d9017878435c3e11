// The label jump for F1 to F10: the next marker with the key's label, wrapping round.
#include "viewer/label_jump.h"

#include "document/markup_scanner.h"
#include "viewer/commands.h"
#include "viewer/wrap_scan.h"

namespace viewer {

std::optional<document::Position> scan_marker(const document::Image& image,
                                              document::Position start, std::uint8_t label) {
  // The renderer's own grammar: what it hides as a marker is what a key can reach, so a byte
  // that a marker takes as its label never starts another one.
  for (std::size_t p = start;;) {
    const auto step = document::scan_markup(image.text(), p, 0x07);
    if (step.kind == document::MarkupKind::kLineEnd) return std::nullopt;
    if (step.kind == document::MarkupKind::kLabelMarker && step.glyph == label) {
      return static_cast<document::Position>(p);
    }
    p = step.next;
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
