// A key press as the PC keyboard reports it: scan code and character code.
#pragma once

#include <cstdint>

namespace console {

struct Key {
  std::uint8_t scan = 0;  // PC scan code (0x01 Esc, 0x3B F1, 0x48 Up, ...)
  std::uint8_t ch = 0;    // character code, 0 for keys that have none
  friend bool operator==(const Key&, const Key&) = default;
};

}  // namespace console
