// Code page 437: the Unicode character of every byte, for showing and for converting texts.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace console {

// The glyph a terminal shows for a code page 437 byte. Differs from the standard
// mapping where fonts let it down: 0x10/0x11 avoid the emoji-prone triangles, 0xF9 is
// U+2219 and 0xFA U+00B7, and 0x00 and 0xFF show as a plain space.
char32_t glyph(std::uint8_t byte);

// The byte for a Unicode character, accepting the standard mapping and the glyph
// variants above; nothing for characters code page 437 does not hold. Controls
// U+0000..U+001F and U+007F are refused: in a text they are never meant as glyphs.
std::optional<std::uint8_t> from_unicode(char32_t c);

// A code page 437 text as UTF-8, for readers of Unicode text such as a print queue: every
// byte as its glyph, except CR and LF, which stay the line ends they are.
std::string to_utf8(std::span<const std::uint8_t> text);

// An ASCII look-alike for terminals that cannot show UTF-8; always 0x20..0x7E.
char ascii_fallback(std::uint8_t byte);

// A code page 437 text in ASCII look-alikes, CR and LF kept as line ends.
std::string to_ascii(std::span<const std::uint8_t> text);

}  // namespace console
