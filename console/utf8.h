// UTF-8, the one encoder of characters every layer uses, from the presenter to the tests.
#pragma once

#include <string>

namespace console {

// Appends the UTF-8 bytes of `c` (a code point up to U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t c);

// The UTF-8 bytes of `c`.
std::string utf8(char32_t c);

}  // namespace console
