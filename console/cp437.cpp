// The code page 437 tables: glyphs, the reverse mapping for texts, ASCII look-alikes.
#include "console/cp437.h"

#include <algorithm>
#include <array>

#include "console/utf8.h"

namespace console {
namespace {

// 0x10, 0x11, 0xF9 and 0xFA are already the font-safe forms; 0x00 and 0xFF are spaces.
constexpr std::array<char32_t, 256> kGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x0020,  // F8
};

// Kept index for index with kGlyphs, so an entry inserted or dropped shifts each later look-alike,
// and a missing tail would be filled with NUL instead of a printable character. The mapping loses
// detail: single and double box lines share '|', '-' and '+' (0xC4 and 0xCD are both '-'), and
// accented letters lose their accent (0x80 becomes 'C'), so a byte cannot be recovered from its
// look-alike.
constexpr std::array<char, 256> kAscii = {
    ' ', '@', '@', '*', '*', '*', '*', '*',  'o', 'o', 'o', 'o', 'o',  '*', '*', '*',  // 00
    '>', '<', '|', '!', 'P', 'S', '-', '|',  '^', 'v', '>', '<', 'L',  '-', '^', 'v',  // 10
    ' ', '!', '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',',  '-', '.', '/',  // 20
    '0', '1', '2', '3', '4', '5', '6', '7',  '8', '9', ':', ';', '<',  '=', '>', '?',  // 30
    '@', 'A', 'B', 'C', 'D', 'E', 'F', 'G',  'H', 'I', 'J', 'K', 'L',  'M', 'N', 'O',  // 40
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W',  'X', 'Y', 'Z', '[', '\\', ']', '^', '_',  // 50
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g',  'h', 'i', 'j', 'k', 'l',  'm', 'n', 'o',  // 60
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w',  'x', 'y', 'z', '{', '|',  '}', '~', '^',  // 70
    'C', 'u', 'e', 'a', 'a', 'a', 'a', 'c',  'e', 'e', 'e', 'i', 'i',  'i', 'A', 'A',  // 80
    'E', '?', '?', 'o', 'o', 'o', 'u', 'u',  'y', 'O', 'U', 'c', 'L',  'Y', 'P', 'f',  // 90
    'a', 'i', 'o', 'u', 'n', 'N', 'a', 'o',  '?', '-', '-', '%', '%',  '!', '<', '>',  // A0
    '#', '#', '#', '|', '+', '+', '+', '+',  '+', '+', '|', '+', '+',  '+', '+', '+',  // B0
    '+', '+', '+', '+', '-', '+', '+', '+',  '+', '+', '+', '+', '+',  '-', '+', '+',  // C0
    '+', '+', '+', '+', '+', '+', '+', '+',  '+', '+', '+', '#', '#',  '#', '#', '#',  // D0
    'a', 'B', 'G', 'p', 'S', 's', 'u', 't',  'F', 'T', 'O', 'd', '8',  'o', 'e', 'n',  // E0
    '=', '+', '>', '<', '|', '|', '/', '~',  'o', '.', '.', 'v', 'n',  '2', '#', ' ',  // F0
};

}  // namespace

// No range check is needed, since a std::uint8_t cannot index past 256 entries. CR and LF are not
// special here: 0x0D gives U+266A and 0x0A gives U+25D9, which is why to_utf8 tests for them
// before it looks in the table.
char32_t glyph(std::uint8_t byte) { return kGlyphs[byte]; }

// Treats CR and LF as pictures too: 0x0D gives '*' and 0x0A gives 'o'. Callers that need line ends
// kept go through to_ascii.
char ascii_fallback(std::uint8_t byte) { return kAscii[byte]; }

// Writes exactly one character for each input byte, so lengths and column positions carry over
// unchanged and the reserve is exact.
std::string to_ascii(std::span<const std::uint8_t> text) {
  std::string out;
  out.reserve(text.size());
  // Line ends must be picked out before the lookup, or a text would collapse into one line with
  // '*' and 'o' where its breaks were. Other control bytes do take the table's look-alike; a tab,
  // 0x09, becomes 'o'.
  for (const std::uint8_t byte : text)
    out.push_back(byte == '\r' || byte == '\n' ? static_cast<char>(byte) : kAscii[byte]);
  return out;
}

// Ties the table to the size reserved in to_utf8. A glyph at or above U+10000 would need four
// bytes, and the reserve would no longer be an upper bound, so such a table entry stops the build.
static_assert(std::ranges::all_of(kGlyphs, [](char32_t c) { return c < 0x10000; }),
              "to_utf8 writes at most three bytes a glyph");

// Output length varies by glyph: the bytes 41 C4 0D become 41, E2 94 80 and 0D, five bytes out of
// the nine reserved.
std::string to_utf8(std::span<const std::uint8_t> text) {
  std::string out;
  out.reserve(text.size() * 3);
  for (const std::uint8_t byte : text) {
    if (byte == '\r' || byte == '\n') {
      out.push_back(static_cast<char>(byte));
      continue;
    }
    append_utf8(out, kGlyphs[byte]);
  }
  return out;
}

// Works from the cheapest test to the dearest: refused controls, ASCII as itself, three aliases,
// then a search of kGlyphs. Matching is exact, so U+2500 gives 0xC4, while U+03B2 gives nothing
// although U+00DF at 0xE1 looks much like it.
std::optional<std::uint8_t> from_unicode(char32_t c) {
  if (c < 0x20 || c == 0x7F) return std::nullopt;
  if (c < 0x7F) return static_cast<std::uint8_t>(c);
  // These aliases come on top of the table's own forms: U+25B6 and U+25BA both give 0x10. U+00A0
  // has to be caught here, because the table shows 0xFF as U+0020 and the search could not find
  // it.
  switch (c) {  // standard forms that the glyph table shows differently
    case 0x25B6:
      return 0x10;
    case 0x25C0:
      return 0x11;
    case 0x00A0:
      return 0xFF;
    default:
      break;
  }
  // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and never reach the
  // bound.
  for (int b = 0x01; b < 0x100; ++b) {
    // The skipped entries hold only U+0020 to U+007E, which have returned already. Byte 0x7F stays
    // in the search, since its glyph is U+2302.
    if (b == 0xFF || (b >= 0x20 && b < 0x7F)) continue;
    if (kGlyphs[b] == c) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

}  // namespace console
