// The ANSI rendering of a document: the renderer's markup rules over whole lines, SGR for colour.
#include "bench/ansi_document.h"

#include "console/cp437.h"
#include "document/markup_scanner.h"
#include "pty/emulator.h"
#include "terminal/colour.h"

namespace bench {
namespace {

constexpr std::uint8_t kPlain = 0x07;

// SGR from one attribute to another, with 0x07 standing for the default colours.
std::string sgr(terminal::Pen from, std::uint8_t to) {
  if (to == kPlain) return from ? "\x1b[m" : "";
  return terminal::sgr_change(from, to, terminal::ColourMode::kAnsi16);
}

}  // namespace

namespace {

std::string rendered(const document::Image& image, bool colours) {
  std::string out;
  std::uint8_t attribute = kPlain;
  for (int line = 0; line < image.line_count(); ++line) {
    terminal::Pen pen;  // each line starts from the default colours
    // Text is written in the attribute current when it is met, so an SGR goes out only
    // where a glyph needs it and a colour code at the line's end costs nothing.
    const auto put = [&](std::uint8_t byte) {
      const terminal::Pen want = attribute == kPlain ? terminal::Pen() : terminal::Pen(attribute);
      if (want != pen && colours) out += sgr(pen, attribute);
      pen = want;
      out += pty::utf8(console::glyph(byte));
    };
    for (std::size_t p = image.line_start(line);;) {
      const auto step = document::scan_markup(image.text(), p, attribute);
      if (step.kind == document::MarkupKind::kLineEnd) break;
      attribute = step.attribute;
      p = step.next;
      if (step.kind == document::MarkupKind::kCell) put(step.glyph);
    }
    if (pen && colours) out += "\x1b[m";
    out += '\n';
  }
  return out;
}

}  // namespace

std::string ansi_document(const document::Image& image) { return rendered(image, true); }

std::string plain_document(const document::Image& image) { return rendered(image, false); }

}  // namespace bench
