// The tests' one reader of escape sequences in a program's output: CSI and the other ESC forms.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace pty {

// One escape sequence as ECMA-48 writes it.
struct EscapeSequence {
  bool csi = false;         // ESC [ parameters intermediates final
  std::string_view params;  // CSI: parameter and intermediate bytes; else the intermediates
  char final = 0;
  std::size_t length = 0;  // ESC included
  std::string_view whole;
};

// The sequence that starts with the ESC at `at`; nothing when it is cut off or not
// well-formed (a CSI takes parameter bytes 0x30-0x3F, then intermediates 0x20-0x2F, then a
// final byte 0x40-0x7E; any other escape takes intermediates, then a final 0x30-0x7E).
std::optional<EscapeSequence> escape_sequence(std::string_view out, std::size_t at);

}  // namespace pty
