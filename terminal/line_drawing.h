// The VT100 line-drawing set: code page 437 glyphs it holds as one byte, and the ASCII it keeps.
#pragma once

#include <string_view>

namespace terminal {

// Each glyph of the set that code page 437 has, and the byte that shows it once the set is
// on. Those bytes are ASCII, so a terminal that repeats only ASCII (tmux) repeats them.
// ≤ and ≥ (y and z) are left out: libvterm draws them as ⩽ and ⩾.
struct LineDrawingGlyph {
  char32_t code;
  char byte;
};
inline constexpr LineDrawingGlyph kLineDrawingGlyphs[] = {
    {U'▒', 'a'}, {U'°', 'f'}, {U'±', 'g'}, {U'┘', 'j'}, {U'┐', 'k'}, {U'┌', 'l'},
    {U'└', 'm'}, {U'┼', 'n'}, {U'─', 'q'}, {U'├', 't'}, {U'┤', 'u'}, {U'┴', 'v'},
    {U'┬', 'w'}, {U'│', 'x'}, {U'π', '{'}, {U'£', '}'}, {U'·', '~'},
};

// The byte that shows `code` in the set; 0 when the set lacks it.
constexpr char line_drawing_byte(char32_t code) {
  for (const LineDrawingGlyph& g : kLineDrawingGlyphs)
    if (g.code == code) return g.byte;
  return 0;
}

// Whether an ASCII glyph shows as itself while the set is on. The set replaces 0x5F to
// 0x7E; tmux also draws + , - . and 0 as arrows and a block (as the PC's line-drawing
// extension has them), so those are left out too.
constexpr bool same_in_line_drawing(char32_t code) {
  return code >= 0x20 && code < 0x5F &&
         std::string_view("+,-.0").find(char(code)) == std::string_view::npos;
}

}  // namespace terminal
