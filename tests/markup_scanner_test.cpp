// The markup scanner: each kind of step, what it shows, and where the next step starts.
#include "document/markup_scanner.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

using document::MarkupKind;

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The steps of a whole line as a compact trace: "c" a shown cell with its glyph, "=" a colour
// code with the new attribute, "#" a marker with its label, "-" a dropped tilde, "e" the end;
// lone and escaped tildes are marked "L" and "E".
std::string trace(std::string_view line, std::uint8_t attribute = 0x07) {
  std::string out;
  const auto text = bytes_of(line);
  for (std::size_t p = 0;;) {
    const auto step = document::scan_markup(text, p, attribute);
    char buffer[8];
    switch (step.kind) {
      case MarkupKind::kCell:
        out += step.source == document::CellSource::kEscapedTilde ? 'E'
               : step.source == document::CellSource::kLoneTilde  ? 'L'
                                                                  : 'c';
        out += static_cast<char>(step.glyph);
        std::snprintf(buffer, sizeof buffer, "%02X ", step.attribute);
        out += buffer;
        break;
      case MarkupKind::kColourCode:
        std::snprintf(buffer, sizeof buffer, "=%02X ", step.attribute);
        out += buffer;
        break;
      case MarkupKind::kLabelMarker:
        out += step.glyph == '\r' ? std::string("#CR ") : std::string("#") + char(step.glyph) + ' ';
        break;
      case MarkupKind::kDroppedTilde:
        out += "- ";
        break;
      case MarkupKind::kLineEnd:
        out += "e";
        EXPECT_EQ(step.next, p) << "the end does not move";
        return out;
    }
    EXPECT_GT(step.next, p) << "every other step moves on";
    attribute = step.attribute;
    p = step.next;
  }
}

TEST(MarkupScanner, StepsThroughEachKindOfMarkup) {
  struct Case {
    std::string_view line;
    std::string_view steps;
  };
  const Case cases[] = {
      {"ab\r\n", "ca07 cb07 e"},
      {"x~1Fy\r\n", "cx07 =1F cy1F e"},
      {"~1fA\r\n", "=1F cA1F e"},          // lower-case digits count
      {"~~x\r\n", "E~07 cx07 e"},          // escaped tilde
      {"a~#1b\r\n", "ca07 #1 cb07 e"},     // marker: no cell
      {"~#~x\r\n", "#~ cx07 e"},           // the label byte is taken whatever it is
      {"~#\r\nz", "#CR e"},                // a marker cut by the line end ends the line
      {"~1Gq\r\n", "- c107 cG07 cq07 e"},  // digit then no digit: the tilde vanishes
      {"~Gx\r\n", "L~07 cG07 cx07 e"},     // lone tilde shows as itself
      {"ab~\r\n", "ca07 cb07 L~07 e"},     // a tilde before CR
      {"~1", "- c107 e"},                  // past the text reads as CR
      {"~", "L~07 e"},
      {"\x01\x1b\x7f\n",
       "c\x01"
       "07 c\x1b"
       "07 c\x7f"
       "07 e"},  // control bytes are glyphs
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(trace(c.line), c.steps);
  }
}

TEST(MarkupScanner, ColourCodesAndShownCells) {
  EXPECT_EQ(document::colour_code_at(bytes_of("8F"), 0), 0x8F);
  EXPECT_EQ(document::colour_code_at(bytes_of("8"), 0), std::nullopt);
  EXPECT_EQ(document::colour_code_at(bytes_of("g0"), 0), std::nullopt);
  EXPECT_EQ(document::shown_cells(bytes_of("~70a~#1b~~c~1Fd~Ze~1\r\nnext"), 0), "ab~cd~Ze1");
  EXPECT_EQ(document::shown_cells(bytes_of("xx~1Fab\r\n"), 3), "1Fab");  // inside a code
}

}  // namespace
