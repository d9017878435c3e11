// VGA attributes to SGR parameters in each colour mode, and the choice of the shortest change.
#include "terminal/colour.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "console/key_path.h"

namespace terminal {
namespace {

// Text of a few SGR parameters, built in place: a pen change runs for nearly every frame,
// and strings and number conversions would make its code several times as long.
template <std::size_t N>
class SgrParams {
 public:
  // Cut at N, which holds the longest text each use makes.
  void append(std::string_view text) {
    const std::size_t n = std::min(text.size(), N - size_);
    text.copy(bytes_.data() + size_, n);
    size_ += n;
  }
  void append_number(int value) {
    std::array<char, 4> digits{};
    const auto end = std::to_chars(digits.begin(), digits.end(), value).ptr;
    append(std::string_view(digits.data(), static_cast<std::size_t>(end - digits.begin())));
  }
  // `p` after a separator, unless nothing comes before it.
  void add(std::string_view p) {
    if (size_ != 0) append(";");
    append(p);
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {bytes_.data(), size_}; }
  friend bool operator==(const SgrParams& a, const SgrParams& b) { return a.view() == b.view(); }

 private:
  std::array<char, N> bytes_{};
  std::size_t size_ = 0;
};

// One colour's parameters: at most "38;2;255;255;255".
using ColourParams = SgrParams<16>;

// One attribute as the terminal is told it: colour parameters and two flags.
struct Rendition {
  ColourParams foreground;
  ColourParams background;
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const Rendition&, const Rendition&) = default;
};

ColourParams number(int value) {
  ColourParams p;
  p.append_number(value);
  return p;
}

ColourParams rgb(std::string_view lead, std::uint32_t colour) {
  ColourParams p;
  p.append(lead);
  p.append(";2;");
  p.append_number(static_cast<int>(colour >> 16));
  p.append(";");
  p.append_number(static_cast<int>(colour >> 8 & 0xFF));
  p.append(";");
  p.append_number(static_cast<int>(colour & 0xFF));
  return p;
}

Rendition rendition(std::uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4 & 0x07;
  Rendition r;
  r.blink = (attr & 0x80) != 0;
  switch (mode) {
    case ColourMode::kAnsi16:
      r.foreground = number((fg & 8 ? 90 : 30) + kAnsiIndex[fg & 7]);
      r.background = number(40 + kAnsiIndex[bg]);
      break;
    case ColourMode::kBoldBright:
      r.foreground = number(30 + kAnsiIndex[fg & 7]);
      r.background = number(40 + kAnsiIndex[bg]);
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

// A change's parameters: at most a reset, both colours and three flags.
using ChangeParams = SgrParams<2 + 2 * 17 + 6>;

// Every parameter of `to`, as after a reset.
ChangeParams all_of(const Rendition& to) {
  ChangeParams params;
  params.append(to.foreground.view());
  params.add(to.background.view());
  if (to.bold) params.add("1");
  if (to.blink) params.add("5");
  if (to.reverse) params.add("7");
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
  ChangeParams params = all_of(target);
  if (from) {
    ChangeParams delta;
    if (current.foreground != target.foreground) delta.add(target.foreground.view());
    if (current.background != target.background) delta.add(target.background.view());
    if (current.bold != target.bold) delta.add(target.bold ? "1" : "22");
    if (current.blink != target.blink) delta.add(target.blink ? "5" : "25");
    if (current.reverse != target.reverse) delta.add(target.reverse ? "7" : "27");
    // Turning flags off costs more than starting over when the colours change too.
    ChangeParams restart;
    if (!params.empty()) {
      restart.append("0;");
      restart.append(params.view());
    }
    params = delta.size() <= restart.size() ? delta : restart;
  }
  std::string sgr = "\x1b[";
  sgr += params.view();
  sgr += 'm';
  return sgr;
}

CONSOLE_KEY_PATH std::string_view SgrChanges::operator()(Pen from, std::uint8_t to,
                                                         ColourMode mode) {
  const unsigned key = (from ? *from + 1u : 0u) * 31u + to;
  Entry& e = entries_[key % entries_.size()];
  if (!e.known || e.from != from || e.to != to || e.mode != mode)
    e = Entry{true, mode, from, to, sgr_change(from, to, mode)};
  return e.sgr;
}

bool light_background(std::uint8_t attr) {
  // Grey levels (0.299 R + 0.587 G + 0.114 B) of VGA backgrounds 0 to 7: 0, 19, 100,
  // 119, 51, 70, 101, 170; dark grey is 85.
  constexpr std::array<bool, 8> kLight = {false, false, true, true, false, false, true, true};
  return kLight[attr >> 4 & 0x07];
}

CONSOLE_KEY_PATH std::uint8_t blank_background(std::uint8_t attr, ColourMode mode) {
  if (mode == ColourMode::kMonochrome) return light_background(attr) ? 0x70 : 0x00;
  return static_cast<std::uint8_t>(attr & 0x70);
}

}  // namespace terminal
