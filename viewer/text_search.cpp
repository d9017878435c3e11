// Find and Continue: the find prompt, the case-folding text match and the jump to a hit.
#include <optional>
#include <span>

#include "viewer/commands.h"
#include "viewer/field_editor.h"
#include "viewer/screen_layout.h"
#include "viewer/status_prompt.h"
#include "viewer/wrap_scan.h"

namespace viewer {

namespace {

// Only the letters a to z fold; every other byte, those above 0x7F included, is
// compared as it stands.
std::uint8_t fold(std::uint8_t b) {
  return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 0x20) : b;
}

// Scans one line from `start` up to its CR for `text` (already upper case) on the
// raw bytes, markup included; gives the position where the match begins.
std::optional<document::Position> match_in_line(const document::Image& image,
                                                document::Position start,
                                                std::span<const std::uint8_t> text) {
  if (text.empty()) return std::nullopt;
  for (document::Position at = start;; ++at) {
    const std::uint8_t b = image.at(at);
    if (b == '\r') return std::nullopt;
    if (fold(b) != text[0]) continue;
    std::size_t k = 1;
    for (; k < text.size(); ++k) {
      const std::uint8_t next = image.at(at + static_cast<document::Position>(k));
      if (next == '\r') return std::nullopt;  // a match never runs into the next line
      if (fold(next) != text[k]) break;
    }
    // On a mismatch the scan goes on right after this candidate's first byte, so an
    // overlapping candidate is still tried.
    if (k == text.size()) return at;
  }
}

// Runs the wrap-around scan for the search text; a hit puts its line on row 1 with
// no horizontal offset, unclamped.
Reentry search(State& state, ScanStart from) {
  const std::span<const std::uint8_t> text(state.find_field.cells.data(), state.find_length);
  const auto hit = wrap_scan(state, from, [&](document::Position start) {
    return match_in_line(state.image, start, text);
  });
  if (hit) state.view = View{hit->line, 0};
  return Reentry::kFullRedraw;
}

}  // namespace

Reentry find_text(State& state, std::uint8_t /*label*/) {
  write_status_prompt(state.console, kFindPrompt);
  state.console.set_cursor(kFindFieldOrigin);
  InputField& field = state.find_field;
  if (edit_field(state, field) == EndKey::kEsc) return Reentry::kFullRedraw;
  if (field.cells[0] == 0) return Reentry::kFullRedraw;
  state.find_length = static_cast<std::uint16_t>(field.text_length());
  // Upper case in the field itself, whatever the search finds, so the next prompt
  // shows the text as it was searched.
  for (int k = 0; k < state.find_length; ++k) field.cells[k] = fold(field.cells[k]);
  return search(state, ScanStart::kPastOffset);
}

Reentry continue_find(State& state, std::uint8_t /*label*/) {
  // Esc at the find prompt, or no Find yet, leaves the first cell empty.
  if (state.find_field.cells[0] == 0) return Reentry::kFullRedraw;
  return search(state, ScanStart::kNextLine);
}

}  // namespace viewer
