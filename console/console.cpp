// Console helpers shared by every implementation.
#include "console/console.h"

namespace console {

void Console::write_string(std::string_view text) {
  for (const char c : text) {
    if (c == '$') return;
    teletype(static_cast<std::uint8_t>(c));
  }
}

}  // namespace console
