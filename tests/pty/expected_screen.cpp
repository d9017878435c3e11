// The TextScreen-to-terminal mapping: glyph, VGA attribute to colours and blink, and the diff.
#include "pty/expected_screen.h"

#include <array>
#include <cstdio>

#include "console/cp437.h"
#include "terminal/colour.h"

namespace pty {
namespace {

using terminal::kAnsiIndex;
using terminal::kVgaRgb;

std::string where(int row, int column) {
  return "terminal row " + std::to_string(row) + " col " + std::to_string(column);
}

// Goes through expected_cell, so the row printed in a failure message uses the same glyph set as
// the comparison.
std::string expected_row(const console::TextScreen& s, int row, const Expectation& how) {
  std::string out;
  for (int c = 0; c < console::kColumns; ++c)
    out += pty::utf8(expected_cell(s.at(row, c), how).glyph);
  return out;
}

}  // namespace

pty::TermCell expected_cell(console::Cell cell, const Expectation& how) {
  // The attribute packs the foreground in bits 0-3, the background in bits 4-6 and blink in bit 7:
  // 0x9E gives foreground 14, background 1 and blink.
  const int fg = cell.attr & 0x0F;
  const int bg = cell.attr >> 4 & 0x07;
  pty::TermCell t;
  t.glyph = how.glyphs == Glyphs::kUtf8 ? console::glyph(cell.ch)
                                        : static_cast<char32_t>(console::ascii_fallback(cell.ch));
  if (how.palette == Palette::kAnsi16) {
    // The table is indexed by the three low colour bits only; the bright bit is worth 8 and is
    // added afterwards, which moves an index from 0-7 to 8-15.
    t.fg = pty::Colour::indexed(kAnsiIndex[fg & 7] + (fg & 8));
    t.bg = pty::Colour::indexed(kAnsiIndex[bg]);
  } else if (how.palette == Palette::kBoldBright) {
    t.fg = pty::Colour::indexed(kAnsiIndex[fg & 7]);
    t.bg = pty::Colour::indexed(kAnsiIndex[bg]);
    t.bold = (fg & 8) != 0;
  } else if (how.palette == Palette::kMonochrome) {
    // Backgrounds at least as light as dark grey: green, cyan, brown, light grey.
    t.reverse = bg == 2 || bg == 3 || bg == 6 || bg == 7;
    // Both colours stay at the terminal's default here, so only reverse and bold carry the
    // attribute's colours.
    t.bold = (fg & 8) != 0;
  } else {
    t.fg = pty::Colour::rgb(kVgaRgb[fg]);
    t.bg = pty::Colour::rgb(kVgaRgb[bg]);
  }
  t.blink = (cell.attr & 0x80) != 0;
  return t;
}

// Cells are compared row by row from the top and the first mismatch returns at once, so the cursor
// is checked only when the cells agree. The terminal's size bounds the loops: screen cells it has
// no room for are not compared.
std::string difference(const console::TextScreen& expected, const pty::Emulator& actual,
                       const Expectation& how) {
  // With 24 rows `first` is 1, so terminal row 0 is held against screen row 1 and terminal row 23
  // against screen row 24; any other height starts at screen row 0.
  const int first = actual.rows() == console::kRows - 1 ? 1 : 0;
  for (int r = 0; r < actual.rows(); ++r) {
    for (int c = 0; c < actual.columns(); ++c) {
      const pty::TermCell got = actual.cell(r, c);
      const int row = r + first;
      if (row < console::kRows && c < console::kColumns) {
        const pty::TermCell want = expected_cell(expected.at(row, c), how);
        if (got == want) continue;
        // Exact equality failed, but two blanks still match if background and reverse agree.
        if (want.glyph == U' ' && got.glyph == U' ' && got.bg == want.bg &&
            got.reverse == want.reverse)
          continue;
        char byte[48];
        std::snprintf(byte, sizeof byte, " (screen row %d, byte %02X attr %02X)", row,
                      expected.at(row, c).ch, expected.at(row, c).attr);
        return where(r, c) + byte + ": expected " + describe(want) + ", got " + describe(got) +
               "\n  expected row: [" + expected_row(expected, row, how) + "]\n  actual row:   [" +
               actual.row_text(r) + "]";
      }
      // Outside the screen the terminal shows only its own blank.
      if (got.glyph != U' ' || got.bg != pty::Colour{} || got.reverse)
        return where(r, c) +
               " (outside the screen): expected a blank in the default colours, got " +
               describe(got);
    }
  }
  // The cursor shifts by the same offset as the rows: screen row 5 is expected at terminal row 4
  // when `first` is 1.
  const console::Position want{expected.cursor().row - first, expected.cursor().column};
  if (actual.cursor() != want)
    return "cursor: expected terminal row " + std::to_string(want.row) + " col " +
           std::to_string(want.column) + ", got row " + std::to_string(actual.cursor().row) +
           " col " + std::to_string(actual.cursor().column);
  return {};
}

}  // namespace pty
