// UTF-8 LF text to code page 437 CR LF text, naming the place of anything it cannot hold.
#include "document/text_conversion.h"

#include <cstdio>
#include <string>

#include "document/image_builder.h"

namespace document {
namespace {

// Decodes one UTF-8 sequence at s[i]; advances i. Nothing on a malformed sequence.
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  int extra = 0;
  char32_t c = 0;
  if (lead < 0x80) {
    ++i;
    return lead;
  } else if ((lead & 0xE0) == 0xC0) {
    extra = 1;
    c = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    extra = 2;
    c = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    extra = 3;
    c = lead & 0x07;
  } else {
    return std::nullopt;
  }
  // A sequence cut short by the end of the text is refused before its missing bytes are read.
  if (i + extra >= s.size()) return std::nullopt;
  for (int k = 1; k <= extra; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    c = c << 6 | (b & 0x3F);
  }
  // The smallest value each length may carry, indexed by the number of extra bytes, refuses
  // overlong forms: C1 81 would decode to 0x41, which is below 0x80. Surrogates and values past
  // 0x10FFFF are refused too.
  static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
  if (c < kMin[extra] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return std::nullopt;
  i += 1 + extra;
  return c;
}

}  // namespace

std::vector<std::uint8_t> convert_text(std::string_view utf8, const CharMapper& to_cp437) {
  std::vector<std::uint8_t> out;
  // Each LF becomes two bytes while any other character becomes one, so the spare sixteenth avoids
  // regrowth as long as lines average 16 bytes or more.
  out.reserve(utf8.size() + utf8.size() / 16);
  int line = 1;
  int column = 1;
  std::size_t i = 0;
  while (i < utf8.size()) {
    if (utf8[i] == '\n') {
      out.push_back('\r');
      out.push_back('\n');
      ++i;
      ++line;
      column = 1;
      continue;
    }
    if (utf8[i] == '\r') throw BuildError(line, column, "stray CR");
    const auto c = decode(utf8, i);
    if (!c) throw BuildError(line, column, "malformed UTF-8");
    const auto b = to_cp437(*c);
    if (!b) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "U+%04X", static_cast<unsigned>(*c));
      throw BuildError(line, column, std::string("character ") + hex + " is not in code page 437");
    }
    out.push_back(*b);
    // Counts characters, not bytes, so an accented letter of two UTF-8 bytes moves the column by
    // one.
    ++column;
  }
  // Empty input passes here and yields an empty result.
  if (!utf8.empty() && utf8.back() != '\n') throw BuildError(line, column, "last line has no LF");
  return out;
}

}  // namespace document
