// Character names and look-alikes: a small table of what pasted text holds, and utf8proc's folding.
#include "document/character_names.h"

#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>

namespace document {
namespace {

struct Known {
  char32_t code;
  std::string_view name;
  std::string_view look_alike;
};

// Sorted by code point. Only characters code page 437 does not hold: the others convert.
constexpr std::array<Known, 40> kKnown = {{
    {0x00A9, "COPYRIGHT SIGN", "(C)"},
    {0x00AD, "SOFT HYPHEN", ""},
    {0x00AE, "REGISTERED SIGN", "(R)"},
    {0x00B4, "ACUTE ACCENT", "'"},
    {0x00B8, "CEDILLA", ","},
    {0x00BE, "VULGAR FRACTION THREE QUARTERS", "3/4"},
    {0x00D7, "MULTIPLICATION SIGN", "x"},
    {0x02BC, "MODIFIER LETTER APOSTROPHE", "'"},
    {0x02C6, "MODIFIER LETTER CIRCUMFLEX ACCENT", "^"},
    {0x02DC, "SMALL TILDE", "~~"},
    {0x2002, "EN SPACE", " "},
    {0x2003, "EM SPACE", " "},
    {0x2009, "THIN SPACE", " "},
    {0x200A, "HAIR SPACE", " "},
    {0x200B, "ZERO WIDTH SPACE", ""},
    {0x200D, "ZERO WIDTH JOINER", ""},
    {0x2010, "HYPHEN", "-"},
    {0x2011, "NON-BREAKING HYPHEN", "-"},
    {0x2012, "FIGURE DASH", "-"},
    {0x2013, "EN DASH", "-"},
    {0x2014, "EM DASH", "--"},
    {0x2015, "HORIZONTAL BAR", "--"},
    {0x2018, "LEFT SINGLE QUOTATION MARK", "'"},
    {0x2019, "RIGHT SINGLE QUOTATION MARK", "'"},
    {0x201A, "SINGLE LOW-9 QUOTATION MARK", ","},
    {0x201B, "SINGLE HIGH-REVERSED-9 QUOTATION MARK", "'"},
    {0x201C, "LEFT DOUBLE QUOTATION MARK", "\""},
    {0x201D, "RIGHT DOUBLE QUOTATION MARK", "\""},
    {0x201E, "DOUBLE LOW-9 QUOTATION MARK", "\""},
    {0x2026, "HORIZONTAL ELLIPSIS", "..."},
    {0x202F, "NARROW NO-BREAK SPACE", " "},
    {0x2030, "PER MILLE SIGN", "o/oo"},
    {0x2032, "PRIME", "'"},
    {0x2033, "DOUBLE PRIME", "\""},
    {0x2039, "SINGLE LEFT-POINTING ANGLE QUOTATION MARK", "<"},
    {0x203A, "SINGLE RIGHT-POINTING ANGLE QUOTATION MARK", ">"},
    {0x20AC, "EURO SIGN", "EUR"},
    {0x2122, "TRADE MARK SIGN", "(TM)"},
    {0x2212, "MINUS SIGN", "-"},
    {0xFEFF, "ZERO WIDTH NO-BREAK SPACE", ""},
}};

const Known* find(char32_t c) {
  // The search gives the first entry not below c, which may be a later character or the end:
  // 0x00AA lands on 0x00AD. Hence both the end test, which must come first, and the equality test.
  const auto it = std::lower_bound(kKnown.begin(), kKnown.end(), c,
                                   [](const Known& k, char32_t code) { return k.code < code; });
  return it != kKnown.end() && it->code == c ? &*it : nullptr;
}

// The character with its accents stripped and compatibility forms unfolded, when all that is
// left is printable ASCII other than the tilde, which the markup would read.
std::string folded(char32_t c) {
  utf8proc_uint8_t* out = nullptr;
  std::array<utf8proc_uint8_t, 4> in{};
  const auto length = utf8proc_encode_char(static_cast<utf8proc_int32_t>(c), in.data());
  // The length is passed because the buffer has no terminating NUL. UTF8PROC_STRIPMARK is refused
  // unless composing or decomposing is also asked for.
  const auto n = utf8proc_map(
      in.data(), length, &out,
      static_cast<utf8proc_option_t>(UTF8PROC_COMPOSE | UTF8PROC_COMPAT | UTF8PROC_STRIPMARK));
  // utf8proc_map allocates the result with malloc, so free must release it, on the early return
  // too; after a failure the pointer is null, which free accepts.
  const std::unique_ptr<utf8proc_uint8_t, decltype(&std::free)> owner(out, &std::free);
  if (n <= 0) return {};
  std::string text(reinterpret_cast<const char*>(out), static_cast<std::size_t>(n));
  // One unfit byte rejects the whole result: U+00BE would unfold to 3, U+2044, 4, so its "3/4" has
  // to come from the table.
  const bool plain = std::all_of(text.begin(), text.end(),
                                 [](char b) { return b >= 0x20 && b < 0x7F && b != '~'; });
  return plain ? text : std::string();
}

}  // namespace

std::string_view character_name(char32_t c) {
  const Known* known = find(c);
  return known ? known->name : std::string_view();
}

std::string look_alike(char32_t c) {
  // A table hit is final even when its look-alike is empty: U+200B gives "" and is never folded.
  if (const Known* known = find(c)) return std::string(known->look_alike);
  return folded(c);
}

}  // namespace document
