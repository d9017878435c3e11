// UTF-8, the one encoder and decoder of characters every layer uses, from the presenter to the
// tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace console {

// Appends the UTF-8 bytes of `c` (a code point up to U+10FFFF) to `out`.
void append_utf8(std::string& out, char32_t c);

// The UTF-8 bytes of `c`.
std::string utf8(char32_t c);

// One character decoded from the front of some bytes.
struct Utf8Char {
  enum class Status {
    kOk,          // `code` is the character, `length` its bytes
    kIncomplete,  // the bytes end inside a character that may still be valid
    kInvalid,     // not UTF-8: the first `length` bytes (at least 1) are to be skipped
  };
  Status status = Status::kIncomplete;
  char32_t code = 0;
  std::size_t length = 0;
};

// The character at the front of `bytes`. Overlong forms, surrogates and code points past
// U+10FFFF are invalid. An invalid sequence's length stops before the byte that breaks it,
// so decoding resumes there and no ASCII after a broken character is lost. Empty input is
// incomplete.
Utf8Char decode_utf8(std::span<const std::uint8_t> bytes);
Utf8Char decode_utf8(std::string_view bytes);

}  // namespace console
