// The prompt that go to line and find write over the status row by teletype.
#pragma once

#include <string_view>

#include "console/console.h"

namespace viewer {

// A carriage return, the text, then spaces up to column 78: 79 characters after the
// carriage return, so the cursor ends in column 79 and the screen never scrolls.
// Teletype keeps each cell's attribute, so the prompt shows in the status row's.
inline void write_status_prompt(console::Console& console, std::string_view text) {
  constexpr int kWidth = console::kColumns - 1;
  console.teletype('\r');
  for (const char c : text) console.teletype(static_cast<std::uint8_t>(c));
  for (int column = static_cast<int>(text.size()); column < kWidth; ++column) console.teletype(' ');
}

}  // namespace viewer
