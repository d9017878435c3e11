// The document's lines as cells: the markup scanner over every line, the attribute carried on.
#include "publish/shown_lines.h"

#include <algorithm>

#include "console/cp437.h"
#include "document/markup_scanner.h"

namespace publish {

// Scans the image into lines that keep their trailing blanks; shown_length then only counts, so
// each rendering can choose its own cut.
std::vector<ShownLine> shown_lines(const document::Image& image) {
  std::vector<ShownLine> lines;
  // A negative count would become a huge size in the cast.
  lines.reserve(static_cast<std::size_t>(std::max<int>(0, image.line_count())));
  std::uint8_t attribute = 0x07;
  for (int line = 0; line < image.line_count(); ++line) {
    ShownLine shown{attribute, {}, {}};
    for (std::size_t p = image.line_start(line);;) {
      const auto step = document::scan_markup(image.text(), p, attribute);
      if (step.kind == document::MarkupKind::kLineEnd) break;
      attribute = step.attribute;
      p = step.next;
      if (step.kind == document::MarkupKind::kCell) {
        shown.cells.push_back({step.glyph, step.attribute});
      } else if (step.kind == document::MarkupKind::kLabelMarker) {
        // A marker after three cells gets 3; one at the line's end gets cells.size(), which
        // indexes no cell.
        shown.labels.push_back({shown.cells.size(), step.glyph});
      }
    }
    lines.push_back(std::move(shown));
  }
  return lines;
}

bool blank(const Cell& cell) { return console::glyph(cell.byte) == U' '; }

std::size_t shown_length(const ShownLine& line, std::optional<std::uint8_t> page_background) {
  std::size_t n = line.cells.size();
  // Without a page background every trailing blank goes. Given 0x00, a blank in 0x17 stays (0x10
  // differs), but one in 0x87 goes, since the mask ignores blink.
  while (n > 0 && blank(line.cells[n - 1]) &&
         !(page_background && (line.cells[n - 1].attribute & 0x70) != *page_background)) {
    --n;
  }
  return n;
}

}  // namespace publish
