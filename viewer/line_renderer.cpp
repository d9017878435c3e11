// The line renderer: colour codes, label markers and escaped tildes, drawn cell by cell.
#include "viewer/line_renderer.h"

#include "console/key_path.h"
#include "document/markup_scanner.h"

namespace viewer {

namespace {

// If the bytes at `at` are two hexadecimal digits, sets the current attribute from them and
// returns the position after them; otherwise returns `at` unchanged.
document::Position parse_colour(State& state, document::Position at) {
  const auto colour = document::colour_code_at(state.image.text(), at);
  if (!colour) return at;
  state.attribute = *colour;
  return at + 2;
}

}  // namespace

CONSOLE_KEY_PATH void draw_line(State& state, int row, document::Position start) {
  const auto text = state.image.text();
  std::size_t p = start;
  for (int column = 0; column < console::kColumns;) {
    // The cursor is placed before every step, so it ends where the next cell would go.
    state.console.set_cursor({row, column});
    const auto step = document::scan_markup(text, p, state.attribute);
    if (step.kind == document::MarkupKind::kLineEnd) return;
    p = step.next;
    state.attribute = step.attribute;
    if (step.kind != document::MarkupKind::kCell) continue;
    state.console.write_char(step.glyph, step.attribute, 1);
    ++column;
  }
}

void apply_start_colour(State& state) {
  if (state.image.text_length() > 0 && state.image.at(0) == '~') parse_colour(state, 1);
}

CONSOLE_KEY_PATH void draw_offset_line(State& state, int row, int line) {
  document::Position p = state.image.line_start(line);
  // The skipped bytes are raw: markup among them is not interpreted.
  for (int k = 0; k < state.view.offset; ++k, ++p) {
    const std::uint8_t b = state.image.at(p);
    if (b == '\r' || b == '\n') return;
  }
  draw_line(state, row, p);
}

}  // namespace viewer
