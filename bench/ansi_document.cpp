// The ANSI rendering of a document: the renderer's markup rules over whole lines, SGR for colour.
#include "bench/ansi_document.h"

#include "terminal/colour.h"
#include "console/cp437.h"
#include "e2e/emulator.h"

namespace bench {
namespace {

constexpr std::uint8_t kPlain = 0x07;

bool is_hex(std::uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'F') || (b >= 'a' && b <= 'f');
}

int hex(std::uint8_t b) { return b <= '9' ? b - '0' : (b | 0x20) - 'a' + 10; }

// SGR from one attribute to another, with 0x07 standing for the default colours.
std::string sgr(terminal::Pen from, std::uint8_t to) {
  if (to == kPlain) return from ? "\x1b[m" : "";
  return terminal::sgr_change(from, to, terminal::ColourMode::kAnsi16);
}

}  // namespace

std::string ansi_document(const document::Image& image) {
  std::string out;
  std::uint8_t attribute = kPlain;
  for (int line = 0; line < image.line_count(); ++line) {
    terminal::Pen pen;  // each line starts from the default colours
    // Text is written in the attribute current when it is met, so an SGR goes out only
    // where a glyph needs it and a colour code at the line's end costs nothing.
    const auto put = [&](std::uint8_t byte) {
      const terminal::Pen want = attribute == kPlain ? terminal::Pen() : terminal::Pen(attribute);
      if (want != pen) out += sgr(pen, attribute);
      pen = want;
      out += e2e::utf8(console::glyph(byte));
    };
    auto p = image.line_start(line);
    for (;;) {
      const std::uint8_t b = image.at(p++);
      if (b == '\r' || b == '\n') break;
      if (b == '~') {
        const std::uint8_t next = image.at(p);
        if (next == '~') {
          ++p;  // an escaped tilde shows one tilde
        } else if (next == '#') {
          p += 2;  // a label marker shows nothing
          continue;
        } else if (is_hex(next)) {
          // A colour code needs two digits; a lone digit is shown as text.
          if (is_hex(image.at(static_cast<std::uint16_t>(p + 1)))) {
            attribute = static_cast<std::uint8_t>(hex(next) * 16 + hex(image.at(p + 1)));
            p += 2;
          }
          continue;
        }
      }
      put(b);
    }
    if (pen) out += "\x1b[m";
    out += '\n';
  }
  return out;
}

std::optional<int> label_line(const document::Image& image, char label) {
  for (int line = 0; line < image.line_count(); ++line) {
    for (auto p = image.line_start(line);; ++p) {
      const std::uint8_t b = image.at(p);
      if (b == '\r') break;
      if (b != '~') continue;
      const std::uint8_t next = image.at(++p);
      if (next == '#' && image.at(static_cast<std::uint16_t>(p + 1)) == label) return line;
      if (next == '\r') break;
    }
  }
  return std::nullopt;
}

}  // namespace bench
