// VGA text attributes as SGR sequences: the colour modes and the shortest change between two pens.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace terminal {

enum class ColourMode {
  kAnsi16,      // 30-37 and 90-97 foregrounds, 40-47 backgrounds
  kBoldBright,  // the Linux console: 30-37 foregrounds, bright ones through bold
  kTrueColour,  // the exact VGA palette through 38;2 and 48;2
  kMonochrome,  // no colour: reverse for light backgrounds, bold for bright, blink
};

// VGA numbers colours blue-green-red from bit 0, ANSI red-green-blue: swap bits 0 and 2.
// The map is its own inverse.
inline constexpr std::array<int, 8> kAnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7};

// The 16 VGA colours as the VGA palette shows them; 6 is brown, not dark yellow.
inline constexpr std::array<std::uint32_t, 16> kVgaRgb = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

// The colour mode for a terminal from its TERM and COLORTERM values (either may be null).
ColourMode colour_mode_for(const char* term, const char* colorterm);

// What the terminal draws new characters in: an attribute, or nothing for its
// default colours (after SGR 0).
using Pen = std::optional<std::uint8_t>;

// The shortest SGR sequence that takes the pen from `from` to attribute `to`: either
// only the parameters that differ, or a reset followed by all of them. Empty when
// `from` already is `to`. The background's top bit is blink, never a bright background.
std::string sgr_change(Pen from, std::uint8_t to, ColourMode mode);

// sgr_change() remembered for the pen changes asked for last: a frame asks for the same few
// again and again (the cost of every move and every write), and looking one up runs far
// less code than working it out, which counts on a cold cache.
class SgrChanges {
 public:
  // sgr_change(from, to, mode); the view holds until the next call.
  std::string_view operator()(Pen from, std::uint8_t to, ColourMode mode);

 private:
  struct Entry {
    bool known = false;
    ColourMode mode = ColourMode::kAnsi16;
    Pen from;
    std::uint8_t to = 0;
    std::string sgr;
  };
  std::array<Entry, 64> entries_{};
};

// What a blank cell in `attr` shows in a mode: only its background counts, as the
// attribute 0x00 to 0x70 with that background (in monochrome 0x70 for reverse video,
// else 0x00). Two blanks with the same value look the same.
std::uint8_t blank_background(std::uint8_t attr, ColourMode mode);

// Whether a background shows as reverse video in monochrome: light grey, cyan, green
// and brown, the VGA colours at least as light as dark grey.
bool light_background(std::uint8_t attr);

}  // namespace terminal
