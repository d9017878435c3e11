// The line renderer: colour codes, label markers and escaped tildes, drawn cell by cell.
#include "viewer/line_renderer.h"

#include <optional>

namespace viewer {
namespace {

constexpr std::uint8_t kTilde = '~';

std::optional<int> hex_value(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return std::nullopt;
}

}  // namespace

std::uint16_t parse_colour(State& state, std::uint16_t at) {
  const auto high = hex_value(state.image.at(at));
  const auto low = hex_value(state.image.at(static_cast<std::uint16_t>(at + 1)));
  if (!high || !low) return at;
  state.attribute = static_cast<std::uint8_t>(*high * 16 + *low);
  return static_cast<std::uint16_t>(at + 2);
}

void draw_line(State& state, int row, std::uint16_t start) {
  const auto& image = state.image;
  std::uint16_t p = start;
  for (int column = 0; column < console::kColumns;) {
    state.console.set_cursor({row, column});
    std::uint8_t b = image.at(p++);
    if (b == '\r' || b == '\n') return;
    if (b == kTilde) {
      const std::uint8_t next = image.at(p);
      if (next == kTilde) {
        ++p;  // an escaped tilde shows one tilde
      } else if (next == '#') {
        p = static_cast<std::uint16_t>(p + 2);  // label marker: "#" and its label byte
        continue;
      } else if (hex_value(next)) {
        // The tilde vanishes; a second digit completes a colour code, anything else
        // leaves the first digit to be shown as text.
        p = parse_colour(state, p);
        continue;
      }
    }
    state.console.write_char(b, state.attribute, 1);
    ++column;
  }
}

void apply_start_colour(State& state) {
  if (state.image.text_length() > 0 && state.image.at(0) == kTilde) parse_colour(state, 1);
}

void draw_offset_line(State& state, int row, int line) {
  std::uint16_t p = state.image.line_start(line);
  // The skipped bytes are raw: markup among them is not interpreted.
  for (int k = 0; k < state.view.offset; ++k, ++p) {
    const std::uint8_t b = state.image.at(p);
    if (b == '\r' || b == '\n') return;
  }
  draw_line(state, row, p);
}

}  // namespace viewer
