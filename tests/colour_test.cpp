// VGA attributes to SGR: exact sequences, every change between two pens, and the mode choice.
#include "terminal/colour.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using terminal::ColourMode;
using terminal::Pen;
using terminal::sgr_change;

// What a terminal's pen holds, as an SGR interpreter sees it.
struct PenState {
  std::string fg = "default";
  std::string bg = "default";
  bool bold = false;
  bool blink = false;
  bool reverse = false;
  friend bool operator==(const PenState&, const PenState&) = default;
};

std::vector<std::string> split(const std::string& s) {
  std::vector<std::string> parts(1);
  for (const char c : s) {
    if (c == ';')
      parts.emplace_back();
    else
      parts.back() += c;
  }
  return parts;
}

// Applies one SGR sequence; fails the test on anything the presenter should not send.
void apply(PenState& pen, const std::string& seq) {
  ASSERT_GE(seq.size(), 3u) << seq;
  ASSERT_EQ(seq.substr(0, 2), "\x1b[");
  ASSERT_EQ(seq.back(), 'm');
  const auto p = split(seq.substr(2, seq.size() - 3));
  for (std::size_t i = 0; i < p.size(); ++i) {
    const std::string& v = p[i];
    if (v == "0" || v.empty()) {
      pen = PenState{};
    } else if (v == "1" || v == "22") {
      pen.bold = v == "1";
    } else if (v == "5" || v == "25") {
      pen.blink = v == "5";
    } else if (v == "7" || v == "27") {
      pen.reverse = v == "7";
    } else if (v == "38" || v == "48") {
      ASSERT_LT(i + 4, p.size()) << seq;
      ASSERT_EQ(p[i + 1], "2") << seq;
      (v == "38" ? pen.fg : pen.bg) = "rgb " + p[i + 2] + " " + p[i + 3] + " " + p[i + 4];
      i += 4;
    } else {
      const int n = std::stoi(v);
      if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97))
        pen.fg = v;
      else if (n >= 40 && n <= 47)
        pen.bg = v;
      else
        FAIL() << "unexpected SGR parameter " << v << " in " << seq;
    }
  }
}

// The pen an attribute must give, worked out from the VGA bit layout: bit 0 blue,
// bit 1 green, bit 2 red, bit 3 intensity; colour 6 is brown.
PenState expected(std::uint8_t attr, ColourMode mode) {
  const int fg = attr & 0x0F;
  const int bg = attr >> 4 & 0x07;
  const auto ansi = [](int c) { return (c & 1) << 2 | (c & 2) | (c & 4) >> 2; };
  const auto rgb = [](int c) {
    const int lo = c & 8 ? 0x55 : 0;
    int r = (c & 4 ? 0xAA : 0) + lo, g = (c & 2 ? 0xAA : 0) + lo, b = (c & 1 ? 0xAA : 0) + lo;
    if (c == 6) g = 0x55;
    return "rgb " + std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b);
  };
  PenState p;
  p.blink = (attr & 0x80) != 0;
  switch (mode) {
    case ColourMode::kAnsi16:
      p.fg = std::to_string((fg & 8 ? 90 : 30) + ansi(fg & 7));
      p.bg = std::to_string(40 + ansi(bg));
      break;
    case ColourMode::kBoldBright:
      p.fg = std::to_string(30 + ansi(fg & 7));
      p.bg = std::to_string(40 + ansi(bg));
      p.bold = (fg & 8) != 0;
      break;
    case ColourMode::kTrueColour:
      p.fg = rgb(fg);
      p.bg = rgb(bg);
      break;
    case ColourMode::kMonochrome: {
      // Reverse where the background's grey level is at least dark grey's (85).
      const int r = bg & 4 ? 0xAA : 0,
                g = bg == 6  ? 0x55
                    : bg & 2 ? 0xAA
                             : 0,
                b = bg & 1 ? 0xAA : 0;
      p.reverse = 299 * r + 587 * g + 114 * b >= 1000 * 0x55;
      p.bold = (fg & 8) != 0;
      break;
    }
  }
  return p;
}

struct Case {
  ColourMode mode;
  Pen from;
  std::uint8_t to;
  const char* sgr;
};

TEST(Colour, ExactSequences) {
  const ColourMode A = ColourMode::kAnsi16, L = ColourMode::kBoldBright,
                   T = ColourMode::kTrueColour, M = ColourMode::kMonochrome;
  const Case cases[] = {
      {A, std::nullopt, 0x07, "\x1b[37;40m"},
      {A, 0x07, 0x07, ""},
      {A, 0x07, 0x0F, "\x1b[97m"},     // only the foreground: one parameter
      {A, 0x07, 0x01, "\x1b[34m"},     // VGA 1 is blue
      {A, 0x07, 0x04, "\x1b[31m"},     // VGA 4 is red
      {A, 0x07, 0x03, "\x1b[36m"},     // cyan
      {A, 0x07, 0x06, "\x1b[33m"},     // brown as ANSI yellow
      {A, 0x0F, 0x1F, "\x1b[44m"},     // only the background
      {A, 0x07, 0x70, "\x1b[30;47m"},  // the input fields' black on grey
      {A, 0x1F, 0x9F, "\x1b[5m"},      // background top bit blinks, colour stays blue
      {A, 0x9F, 0x1F, "\x1b[25m"},
      {A, 0x07, 0xF0, "\x1b[30;47;5m"},
      {L, std::nullopt, 0x0F, "\x1b[37;40;1m"},
      {L, 0x07, 0x0F, "\x1b[1m"},  // bright through bold, same colour number
      {L, 0x0E, 0x06, "\x1b[22m"},
      {L, 0x0F, 0x01, "\x1b[34;22m"},
      {L, 0x8F, 0x12, "\x1b[0;32;44m"},  // both colours change and both flags go: reset wins
      {T, std::nullopt, 0x07, "\x1b[38;2;170;170;170;48;2;0;0;0m"},
      {T, 0x07, 0x06, "\x1b[38;2;170;85;0m"},
      {T, 0x07, 0x0C, "\x1b[38;2;255;85;85m"},
      {T, 0x0F, 0x1F, "\x1b[48;2;0;0;170m"},
      {M, std::nullopt, 0x07, ""},  // the default pen already is plain text
      {M, std::nullopt, 0x70, "\x1b[7m"},
      {M, 0x07, 0x1F, "\x1b[1m"},  // a blue background is dark: bright white is bold
      {M, 0x07, 0x17, ""},         // the same rendition: nothing to send
      {M, 0x07, 0x8F, "\x1b[1;5m"},
      {M, 0x07, 0x30, "\x1b[7m"},  // cyan is light
      {M, 0x70, 0x07, "\x1b[m"},   // a reset is the shortest way back to plain
  };
  for (const Case& c : cases) {
    EXPECT_EQ(sgr_change(c.from, c.to, c.mode), c.sgr)
        << "mode " << int(c.mode) << " from " << (c.from ? int(*c.from) : -1) << " to "
        << int(c.to);
  }
}

// Every change between any two pens, in every mode, lands on exactly the target's
// colours and flags, and is never longer than starting over.
TEST(Colour, EveryChangeReachesItsTarget) {
  for (const ColourMode mode : {ColourMode::kAnsi16, ColourMode::kBoldBright,
                                ColourMode::kTrueColour, ColourMode::kMonochrome}) {
    for (int from = -1; from < 256; ++from) {
      const Pen pen = from < 0 ? Pen{} : Pen{static_cast<std::uint8_t>(from)};
      const PenState start = from < 0 ? PenState{} : expected(*pen, mode);
      for (int to = 0; to < 256; ++to) {
        const auto target = static_cast<std::uint8_t>(to);
        const std::string seq = sgr_change(pen, target, mode);
        if (pen == target) {
          EXPECT_EQ(seq, "");
          continue;
        }
        PenState state = start;
        if (!seq.empty()) apply(state, seq);  // empty: the pen already shows the target
        ASSERT_EQ(state, expected(target, mode))
            << "mode " << int(mode) << " from " << from << " to " << to << ": " << seq.substr(1);
        const std::string restart = sgr_change(std::nullopt, target, mode);
        // Starting over is a reset and the target's parameters, at least "\x1b[m".
        ASSERT_LE(seq.size(), std::max<std::size_t>(restart.size(), 3) + 2) << seq.substr(1);
      }
    }
  }
}

// The remembered changes are always the ones worked out afresh: pens that share a slot,
// the default pen beside attribute 0, the same pair in another mode, repeats in any order.
TEST(Colour, RememberedChangesAreTheChangesWorkedOut) {
  terminal::SgrChanges remembered;
  std::mt19937 random(26);
  std::uniform_int_distribution<int> pen(-1, 255);
  std::uniform_int_distribution<int> attr(0, 255);
  std::uniform_int_distribution<int> mode(0, 3);
  for (int i = 0; i < 200'000; ++i) {
    // Mostly a few pens, as a frame asks for them, and now and then any.
    const int f = i % 7 == 0 ? pen(random) : pen(random) % 4;
    const auto to = static_cast<std::uint8_t>(i % 5 == 0 ? attr(random) : attr(random) % 3);
    const Pen from = f < 0 ? Pen{} : Pen{static_cast<std::uint8_t>(f)};
    const auto m = static_cast<ColourMode>(i % 11 == 0 ? mode(random) : 0);
    ASSERT_EQ(remembered(from, to, m), sgr_change(from, to, m))
        << "mode " << int(m) << " from " << f << " to " << int(to) << " at " << i;
  }
}

TEST(Colour, ModeFromEnvironment) {
  struct EnvCase {
    const char* term;
    const char* colorterm;
    ColourMode mode;
  };
  const EnvCase cases[] = {
      {"xterm-256color", "truecolor", ColourMode::kTrueColour},
      {"xterm-256color", "24bit", ColourMode::kTrueColour},
      {"linux", "TrueColor", ColourMode::kTrueColour},
      {"linux", nullptr, ColourMode::kBoldBright},
      {"linux-16color", "", ColourMode::kBoldBright},
      {"xterm", "yes", ColourMode::kAnsi16},
      {"xterm", "truecolour-ish", ColourMode::kAnsi16},
      {"tmux-256color", nullptr, ColourMode::kAnsi16},
      {nullptr, nullptr, ColourMode::kAnsi16},
  };
  for (const EnvCase& c : cases) {
    EXPECT_EQ(terminal::colour_mode_for(c.term, c.colorterm), c.mode)
        << (c.term ? c.term : "(unset)") << " / " << (c.colorterm ? c.colorterm : "(unset)");
  }
}

}  // namespace
