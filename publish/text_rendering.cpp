// The text and ANSI renderings: each shown line's cells as glyphs, with SGR where colours change.
#include "console/cp437.h"
#include "console/utf8.h"
#include "publish/publish.h"
#include "publish/shown_lines.h"
#include "terminal/colour.h"

namespace publish {
namespace {

constexpr std::uint8_t kPlain = 0x07;

void put_glyph(std::string& out, std::uint8_t byte, bool utf8) {
  if (utf8) {
    console::append_utf8(out, console::glyph(byte));
  } else {
    out += console::ascii_fallback(byte);
  }
}

// The pen a cell in `attribute` is drawn with: 0x07 stands for the terminal's own colours.
terminal::Pen pen_for(std::uint8_t attribute) {
  return attribute == kPlain ? terminal::Pen() : terminal::Pen(attribute);
}

}  // namespace

std::string as_text(const document::Image& image, bool utf8) {
  std::string out;
  for (const auto& line : shown_lines(image)) {
    const std::size_t n = shown_length(line, std::nullopt);
    for (std::size_t i = 0; i < n; ++i) put_glyph(out, line.cells[i].byte, utf8);
    out += '\n';
  }
  return out;
}

std::string as_ansi(const document::Image& image, bool utf8) {
  std::string out;
  for (const auto& line : shown_lines(image)) {
    terminal::Pen pen;  // each line starts from the terminal's own colours
    const std::size_t n = shown_length(line, 0x00);
    for (std::size_t i = 0; i < n; ++i) {
      const auto want = pen_for(line.cells[i].attribute);
      if (want != pen) {
        out += want ? terminal::sgr_change(pen, *want, terminal::ColourMode::kAnsi16) : "\x1b[m";
      }
      pen = want;
      put_glyph(out, line.cells[i].byte, utf8);
    }
    if (pen) out += "\x1b[m";
    out += '\n';
  }
  return out;
}

}  // namespace publish
