// Print: the device prompt in the cleared text window and the write of the whole text.
#include <optional>
#include <string>
#include <string_view>

#include "viewer/commands.h"
#include "viewer/field_editor.h"
#include "viewer/screen_layout.h"

namespace viewer {

namespace {

// Blanks over row 2, the hint on row 3, row 4 left blank, "  ENTER: " on row 5; the
// field then starts where the text leaves the cursor.
constexpr std::string_view kPrintPrompt =
    "                                                     \r\n"
    "  If you want to print the file enter LPT1 or LPT2\r\n\n"
    "  ENTER: $";
static_assert(kPrintPrompt.size() == 117 + 1);

constexpr console::Position kPromptStart{2, 0};

}  // namespace

// Every path ends in a full redraw; the service's results past create and open are
// not looked at, and no failure is shown.
Reentry print_document(State& state, std::uint8_t /*label*/) {
  window_clear(state);
  state.console.set_cursor(kPromptStart);
  state.console.write_string(kPrintPrompt);
  if (edit_field(state, state.device_field) == EndKey::kEsc) return Reentry::kFullRedraw;

  const std::string name = state.device_field.text();
  std::optional<console::FileService::Handle> handle = state.files.create(name);
  if (!handle) handle = state.files.open(name);
  if (!handle) return Reentry::kFullRedraw;
  state.files.write(*handle, state.image.text());
  state.files.close(*handle);
  return Reentry::kFullRedraw;
}

}  // namespace viewer
