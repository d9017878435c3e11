// VGA attributes to SGR parameters in each colour mode, and the choice of the shortest change.
#include "terminal/colour.h"

#include <array>
#include <string_view>

namespace terminal {
namespace {

// One attribute as the terminal is told it: colour parameters and two flags.
struct Rendition {
  std::string foreground;
  std::string background;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const Rendition&, const Rendition&) = default;
};

std::string rgb(std::string_view lead, std::uint32_t colour) {
  return std::string(lead) + ";2;" + std::to_string(colour >> 16) + ";" +
         std::to_string(colour >> 8 & 0xFF) + ";" + std::to_string(colour & 0xFF);
}

Rendition rendition(std::uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4 & 0x07;
  Rendition r;
  r.blink = (attr & 0x80) != 0;
  switch (mode) {
    case ColourMode::kAnsi16:
      r.foreground = std::to_string((fg & 8 ? 90 : 30) + kAnsiIndex[fg & 7]);
      r.background = std::to_string(40 + kAnsiIndex[bg]);
      break;
    case ColourMode::kBoldBright:
      r.foreground = std::to_string(30 + kAnsiIndex[fg & 7]);
      r.background = std::to_string(40 + kAnsiIndex[bg]);
      r.bold = (fg & 8) != 0;
      break;
    case ColourMode::kTrueColour:
      r.foreground = rgb("38", kVgaRgb[fg]);
      r.background = rgb("48", kVgaRgb[bg]);
      break;
    case ColourMode::kMonochrome:
      r.bold = (fg & 8) != 0;
      r.reverse = light_background(attr);
      break;
  }
  return r;
}

void add(std::string& params, std::string_view p) {
  if (!params.empty()) params += ';';
  params += p;
}

// Every parameter of `to`, as after a reset.
std::string all_of(const Rendition& to) {
  std::string params = to.foreground;
  add(params, to.background);
  if (to.bold) add(params, "1");
  if (to.blink) add(params, "5");
  if (to.reverse) add(params, "7");
  return params;
}

bool starts_with_ci(const char* s, std::string_view prefix) {
  if (s == nullptr) return false;
  for (const char c : prefix) {
    if (*s == '\0' || (*s | 0x20) != c) return false;
    ++s;
  }
  return true;
}

bool equals_ci(const char* s, std::string_view word) {
  return starts_with_ci(s, word) && s[word.size()] == '\0';
}

}  // namespace

ColourMode colour_mode_for(const char* term, const char* colorterm) {
  if (equals_ci(colorterm, "truecolor") || equals_ci(colorterm, "24bit"))
    return ColourMode::kTrueColour;
  // "linux" and its variants (linux-16color, ...) are the kernel's console.
  if (starts_with_ci(term, "linux")) return ColourMode::kBoldBright;
  return ColourMode::kAnsi16;
}

std::string sgr_change(Pen from, std::uint8_t to, ColourMode mode) {
  if (from == to) return {};
  const Rendition target = rendition(to, mode);
  // The default pen is the rendition with nothing set; in monochrome several
  // attributes share one rendition, and a change between them sends nothing.
  const Rendition current = from ? rendition(*from, mode) : Rendition{};
  if (current == target) return {};
  std::string params = all_of(target);
  if (from) {
    std::string delta;
    if (current.foreground != target.foreground) add(delta, target.foreground);
    if (current.background != target.background) add(delta, target.background);
    if (current.bold != target.bold) add(delta, target.bold ? "1" : "22");
    if (current.blink != target.blink) add(delta, target.blink ? "5" : "25");
    if (current.reverse != target.reverse) add(delta, target.reverse ? "7" : "27");
    // Turning flags off costs more than starting over when the colours change too.
    const std::string restart = params.empty() ? std::string() : "0;" + params;
    params = delta.size() <= restart.size() ? delta : restart;
  }
  return "\x1b[" + params + "m";
}

bool light_background(std::uint8_t attr) {
  // Grey levels (0.299 R + 0.587 G + 0.114 B) of VGA backgrounds 0 to 7: 0, 19, 100,
  // 119, 51, 70, 101, 170; dark grey is 85.
  constexpr std::array<bool, 8> kLight = {false, false, true, true, false, false, true, true};
  return kLight[attr >> 4 & 0x07];
}

std::uint8_t blank_background(std::uint8_t attr, ColourMode mode) {
  if (mode == ColourMode::kMonochrome) return light_background(attr) ? 0x70 : 0x00;
  return static_cast<std::uint8_t>(attr & 0x70);
}

}  // namespace terminal
