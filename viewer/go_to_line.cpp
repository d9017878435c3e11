// Go to line: the line-number prompt, its parser and the jump to the chosen line.
#include <optional>

#include "viewer/commands.h"
#include "viewer/field_editor.h"
#include "viewer/screen_layout.h"
#include "viewer/status_prompt.h"

namespace viewer {

namespace {

bool is_digit(std::uint8_t c) { return c >= '0' && c <= '9'; }

// The field's cells as a line number of one to four digits, after optional leading
// spaces and ended by a space, an empty cell or the last cell; anything else
// abandons. Cells after the end of the number are not read.
std::optional<std::int16_t> parse_line_number(const InputField& field) {
  int k = 0;
  while (k < field.capacity && field.cells[k] == ' ') ++k;
  if (k == field.capacity || !is_digit(field.cells[k])) return std::nullopt;
  std::int16_t value = 0;
  for (; k < field.capacity; ++k) {
    const std::uint8_t c = field.cells[k];
    if (c == ' ' || c == 0) break;
    if (!is_digit(c)) return std::nullopt;
    value = static_cast<std::int16_t>(value * 10 + (c - '0'));
  }
  return value;
}

}  // namespace

Reentry go_to_line(State& state, std::uint8_t /*label*/) {
  write_status_prompt(state.console, kLinePrompt);
  state.console.set_cursor(kLineFieldOrigin);
  if (edit_field(state, state.line_field) == EndKey::kEsc) return Reentry::kFullRedraw;
  if (state.line_field.cells[0] == 0) return Reentry::kFullRedraw;
  const auto value = parse_line_number(state.line_field);
  if (!value || *value > state.image.line_count()) return Reentry::kFullRedraw;
  // Line numbers count from 1; 0 is taken as the first line too. No clamp: the
  // chosen line always stands on row 1.
  state.view.top_line = static_cast<std::int16_t>(*value == 0 ? 0 : *value - 1);
  return Reentry::kFullRedraw;
}

}  // namespace viewer
