// UTF-8 encoding and decoding of one code point: one to four bytes.
#include "console/utf8.h"

namespace console {

// Picks the shortest form by range, then puts the top bits in the lead byte and six bits in each
// byte after it. U+00E9 gives 0xC0 | 3 and 0x80 | 0x29, that is C3 A9. Nothing is validated, so
// keeping c a real code point is up to the caller.
void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | c >> 6);
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Shifts bind tighter than & and |, so these expressions need no more parentheses.
    out += static_cast<char>(0xE0 | c >> 12);
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | c >> 18);
    out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string utf8(char32_t c) {
  std::string out;
  append_utf8(out, c);
  return out;
}

Utf8Char decode_utf8(std::span<const std::uint8_t> b) {
  using Status = Utf8Char::Status;
  if (b.empty()) return {};
  const std::uint8_t lead = b[0];
  if (lead < 0x80) return {Status::kOk, lead, 1};
  std::size_t length = 0;
  char32_t code = 0;
  std::uint8_t low = 0x80;   // the second byte's range, narrowed against overlong
  std::uint8_t high = 0xbf;  // forms, surrogates and code points past U+10FFFF
  // C0 and C1 are left out because they could only start overlong forms of ASCII.
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return {Status::kInvalid, 0, 1};  // a stray continuation byte or one UTF-8 never uses
  }
  for (std::size_t i = 1; i < length; ++i) {
    // Tested before b[i] is read, and only after the earlier bytes passed: E2 94 is incomplete,
    // but E2 41 is invalid with length 1, leaving the 'A' to be decoded next.
    if (i == b.size()) return {Status::kIncomplete, 0, 0};
    const std::uint8_t lo = i == 1 ? low : 0x80;
    const std::uint8_t hi = i == 1 ? high : 0xbf;
    if (b[i] < lo || b[i] > hi) return {Status::kInvalid, 0, i};
    // For E2 94 80 the code grows from 0x2 to 0x94 to 0x2500.
    code = (code << 6) | (b[i] & 0x3f);
  }
  return {Status::kOk, code, length};
}

Utf8Char decode_utf8(std::string_view bytes) {
  return decode_utf8(std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
}

}  // namespace console
