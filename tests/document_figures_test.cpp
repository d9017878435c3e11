// The figures of the two embedded documents, measured on the built images.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "document/image.h"
#include "document/markup_scanner.h"
#include "programs/images.h"
#include "viewer/screen_layout.h"

namespace {

// One line as the line renderer sees it: raw bytes, the cells it shows, its markup.
struct Line {
  // The line's bytes without its line end, markup included. Marker offsets index into it, and its
  // size is the line's length in bytes.
  std::string raw;
  // One byte for each cell shown, in code page 437. Colour codes and label markers add nothing
  // here, so a raw line of "~1FAB" has five bytes but only the two cells "AB".
  std::string cells;
  std::vector<std::string> colour_codes;      // the two digits of each, as written
  std::vector<std::pair<char, int>> markers;  // label character, offset of the tilde
  int escaped_tildes = 0;
  int lone_tildes = 0;  // a tilde that starts no markup, or a code with one digit only
};

// Reads a line with the renderer's markup scanner, without its 80-cell limit, so that
// cells beyond the screen edge are measured as well.
Line read_line(const document::Image& image, int index) {
  Line line;
  const auto text = image.text();
  const auto start = image.line_start(index);
  const auto end = image.line_end(start);
  line.raw.assign(text.begin() + start, text.begin() + end);
  // The attribute is only handed from one scan step to the next; no field of Line records it.
  std::uint8_t attribute = 0x07;
  // The loop has no condition of its own: it ends only by the return at a line end, since each
  // break below leaves just the switch.
  for (std::size_t p = start;;) {
    const auto step = document::scan_markup(text, p, attribute);
    const int offset = static_cast<int>(p - start);
    switch (step.kind) {
      case document::MarkupKind::kLineEnd:
        return line;
      case document::MarkupKind::kCell:
        line.cells += static_cast<char>(step.glyph);
        // The comparison adds 0 or 1. A tilde counted here or on the next line has also been added
        // to the cells, because it shows.
        line.escaped_tildes += step.source == document::CellSource::kEscapedTilde;
        line.lone_tildes += step.source == document::CellSource::kLoneTilde;
        break;
      case document::MarkupKind::kColourCode:
        // Taken from the raw bytes past the tilde, not from the attribute, so the case of the
        // digits survives for the lower-case count: "~1f" gives "1f".
        line.colour_codes.push_back(line.raw.substr(offset + 1, 2));
        break;
      case document::MarkupKind::kLabelMarker:
        line.markers.emplace_back(static_cast<char>(step.glyph), offset);
        break;
      case document::MarkupKind::kDroppedTilde:
        // Shows no cell, unlike the lone tilde above, but is counted with it.
        ++line.lone_tildes;
        break;
    }
    attribute = step.attribute;
    p = step.next;
  }
}

// Totals over a whole image, filled in one pass by figures_of; the tests compare them and describe
// prints them.
struct Figures {
  int text_length = 0;
  int entry_count = 0;
  int lines = 0;
  int empty_lines = 0;
  std::string first_line;
  int trailing_empty_lines = 0;
  int longest_line_bytes = 0;
  int longest_line_cells = 0;  // shown cells of the first line with the most bytes
  int widest_line_cells = 0;
  int lines_over_80_cells = 0;
  int lines_over_80_bytes = 0;
  int lines_showing_past_column_79 = 0;  // a cell past the 80th that is not a blank
  int colour_codes = 0;
  std::set<std::string> colour_values;
  int lower_case_colour_codes = 0;
  int lines_of_only_1f = 0;
  std::string marker_labels;  // in document order
  int markers_not_at_line_start = 0;
  std::string markers_alone;             // labels whose marker is its whole line
  std::string markers_heading_the_line;  // labels whose line goes on with text and colours
  int escaped_tildes = 0;
  int lone_tildes = 0;
  std::set<int> bytes_above_7f;
};

std::string describe(const Figures& f) {
  std::ostringstream out;
  out << "text length " << f.text_length << ", entry count " << f.entry_count << ", lines "
      << f.lines << ", empty " << f.empty_lines << "\nfirst line \"" << f.first_line
      << "\", empty lines at the end " << f.trailing_empty_lines << "\nlongest line "
      << f.longest_line_bytes << " bytes, " << f.longest_line_cells << " cells; widest "
      << f.widest_line_cells << " cells; over 80 cells " << f.lines_over_80_cells
      << "; over 80 bytes " << f.lines_over_80_bytes << "; showing past column 79 "
      << f.lines_showing_past_column_79 << "\ncolour codes " << f.colour_codes << " {";
  for (const auto& v : f.colour_values) out << ' ' << v;
  out << " }, lower case " << f.lower_case_colour_codes << ", lines of only ~1F "
      << f.lines_of_only_1f << "\nmarkers \"" << f.marker_labels << "\", not at line start "
      << f.markers_not_at_line_start << ", alone \"" << f.markers_alone << "\", heading \""
      << f.markers_heading_the_line << "\"\nescaped tildes " << f.escaped_tildes << ", lone tildes "
      << f.lone_tildes << "\nbytes above 0x7F:" << std::hex;
  // std::hex, set at the end of the statement above, stays in force on the stream, so 0xF9 prints
  // as f9. A decimal figure added after this point would need std::dec.
  for (const int b : f.bytes_above_7f) out << ' ' << b;
  return out.str();
}

Figures figures_of(const document::Image& image) {
  Figures f;
  f.text_length = image.text_length();
  f.entry_count = image.entry_count();
  f.lines = image.line_count();
  for (int i = 0; i < f.lines; ++i) {
    const Line line = read_line(image, i);
    const int bytes = static_cast<int>(line.raw.size());
    const int cells = static_cast<int>(line.cells.size());
    if (i == 0) f.first_line = line.raw;
    if (bytes == 0) {
      ++f.empty_lines;
      // Counts the current run of empty lines, which the next line with bytes sets back to 0. What
      // is left after the last line is the run at the end: empty, text, empty, empty counts 1, 0,
      // 1, 2.
      ++f.trailing_empty_lines;
    } else {
      f.trailing_empty_lines = 0;
    }
    if (bytes > f.longest_line_bytes) {
      f.longest_line_bytes = bytes;
      f.longest_line_cells = cells;
    }
    // Tracked apart from the longest line, since markup takes bytes but no cells: the catalogue's
    // longest line has 89 bytes and 77 cells, while its widest has 81 cells.
    f.widest_line_cells = std::max(f.widest_line_cells, cells);
    if (cells > 80) ++f.lines_over_80_cells;
    if (bytes > 80) ++f.lines_over_80_bytes;
    // Index 80 is the 81st cell. Blanks alone from there on give npos, so such a line counts as
    // over 80 cells but not as showing past the edge.
    if (cells > 80 && line.cells.find_first_not_of(' ', 80) != std::string::npos) {
      ++f.lines_showing_past_column_79;
    }
    for (const auto& code : line.colour_codes) {
      ++f.colour_codes;
      f.colour_values.insert(code);
      if (code.find_first_of("abcdef") != std::string::npos) ++f.lower_case_colour_codes;
    }
    if (line.raw == "~1F") ++f.lines_of_only_1f;
    for (const auto& [label, offset] : line.markers) {
      f.marker_labels += label;
      if (offset != 0) ++f.markers_not_at_line_start;
      // A marker is three bytes, as in "~#1", so a line of three bytes that has one holds nothing
      // else.
      if (bytes == 3) f.markers_alone += label;
      // Text and a colour code are both required; a marker followed by plain text only goes into
      // neither list.
      if (bytes > 3 && !line.cells.empty() && !line.colour_codes.empty()) {
        f.markers_heading_the_line += label;
      }
    }
    f.escaped_tildes += line.escaped_tildes;
    f.lone_tildes += line.lone_tildes;
  }
  for (const auto b : image.text()) {
    if (b > 0x7F) f.bytes_above_7f.insert(b);
  }
  return f;
}

// Both bounds are inclusive. The smallest member not below `low` decides: with {0xC9, 0xF9}, the
// range 0xB3 to 0xDA finds 0xC9 and holds, while 0xE0 to 0xEF finds 0xF9 and does not.
bool any_between(const std::set<int>& bytes, int low, int high) {
  return bytes.lower_bound(low) != bytes.end() && *bytes.lower_bound(low) <= high;
}

// The figures are exact, so an edit to the catalogue's text or markup generally has to be matched
// here.
TEST(DocumentFigures, Catalogue) {
  const document::Image image(programs::catalog_image());
  const Figures f = figures_of(image);
  EXPECT_EQ(f.text_length, 20309);
  // One entry more than there are lines, as in the order form with 176 for 175.
  EXPECT_EQ(f.entry_count, 410);
  EXPECT_EQ(f.lines, 409);
  EXPECT_EQ(f.empty_lines, 80);
  EXPECT_EQ(f.first_line, "~07");
  EXPECT_EQ(f.trailing_empty_lines, 2);
  EXPECT_EQ(f.longest_line_bytes, 89);
  EXPECT_EQ(f.longest_line_cells, 77);
  EXPECT_EQ(f.widest_line_cells, 81);
  EXPECT_EQ(f.lines_over_80_cells, 1);
  EXPECT_EQ(f.lines_showing_past_column_79, 1);  // its 81st cell needs a sideways move
  EXPECT_EQ(f.colour_codes, 37);
  EXPECT_EQ(f.colour_values, (std::set<std::string>{"07", "0F", "1F", "70", "8F"}));
  EXPECT_EQ(f.lower_case_colour_codes, 0);
  EXPECT_EQ(f.lines_of_only_1f, 2);
  EXPECT_EQ(f.marker_labels, "4162389705");
  EXPECT_EQ(f.markers_not_at_line_start, 0);
  EXPECT_EQ(f.markers_alone, "416238975");
  EXPECT_EQ(f.markers_heading_the_line, "0");
  EXPECT_EQ(f.escaped_tildes, 0);
  EXPECT_EQ(f.lone_tildes, 0);
  EXPECT_TRUE(f.bytes_above_7f.contains(0xF9)) << "bullets";
  EXPECT_TRUE(any_between(f.bytes_above_7f, 0xB3, 0xDA)) << "box drawing";
  // Two ranges, because in code page 437 the shades lie just below the box drawing characters and
  // the solid blocks just above.
  EXPECT_TRUE(any_between(f.bytes_above_7f, 0xDB, 0xDF) ||
              any_between(f.bytes_above_7f, 0xB0, 0xB2))
      << "blocks";
  EXPECT_TRUE(any_between(f.bytes_above_7f, 0xE0, 0xEF)) << "Greek letters";
  // EXPECT lets the test run on after a mismatch, so all the measured figures are printed once at
  // the end, ready to compare.
  if (HasFailure()) ADD_FAILURE() << "figures of the built catalogue:\n" << describe(f);
}

TEST(DocumentFigures, OrderForm) {
  const document::Image image(programs::purchase_image());
  const Figures f = figures_of(image);
  EXPECT_EQ(f.text_length, 7762);
  EXPECT_EQ(f.entry_count, 176);
  EXPECT_EQ(f.lines, 175);
  EXPECT_EQ(f.empty_lines, 50);
  EXPECT_EQ(f.first_line, "");
  EXPECT_EQ(f.trailing_empty_lines, 0);
  EXPECT_EQ(f.longest_line_bytes, 103);
  EXPECT_EQ(f.lines_over_80_bytes, 2);
  EXPECT_EQ(f.lines_showing_past_column_79, 0);  // only blanks beyond the screen edge
  EXPECT_EQ(f.colour_codes, 12);
  EXPECT_EQ(f.colour_values, (std::set<std::string>{"07", "0F", "8F"}));
  EXPECT_EQ(f.lower_case_colour_codes, 0);
  EXPECT_EQ(f.marker_labels, "");
  EXPECT_EQ(f.escaped_tildes, 0);
  EXPECT_EQ(f.lone_tildes, 0);
  // Distinct values, not occurrences, since the bytes are kept in a set.
  EXPECT_EQ(f.bytes_above_7f.size(), 3u);
  EXPECT_TRUE(f.bytes_above_7f.contains(0xF9)) << "bullets";
  if (HasFailure()) ADD_FAILURE() << "figures of the built order form:\n" << describe(f);
}

// The menu names every section's key, and every section opens with a heading.
TEST(DocumentFigures, CatalogueMenuLeadsToHeadedSections) {
  const document::Image image(programs::catalog_image());
  std::string menu;
  bool reverse_banner = false;
  bool blinking_hint = false;
  // Reads the first kTextRows lines without checking line_count(), so the catalogue must have at
  // least that many.
  for (int i = 0; i < viewer::kTextRows; ++i) {
    const Line line = read_line(image, i);
    // The newline keeps rows apart: without it a row ending in "F1" before one starting with "0"
    // would read as "F10".
    menu += line.cells + '\n';
    for (const auto& code : line.colour_codes) {
      reverse_banner |= code == "70";
      blinking_hint |= code == "8F";
    }
  }
  EXPECT_TRUE(reverse_banner);
  EXPECT_TRUE(blinking_hint);
  for (int key = 1; key <= 10; ++key) {
    const std::string name = "F" + std::to_string(key);
    bool named = false;
    // Tries every occurrence, because "F1" is also found inside "F10"; only one with no digit
    // after it names the key.
    for (auto at = menu.find(name); at != std::string::npos; at = menu.find(name, at + 1)) {
      const char after = at + name.size() < menu.size() ? menu[at + name.size()] : ' ';
      // The cast is needed because cells can hold bytes above 0x7F, which are negative where char
      // is signed, and std::isdigit is undefined for those.
      named |= !std::isdigit(static_cast<unsigned char>(after));
    }
    EXPECT_TRUE(named) << name << " is not on the menu:\n" << menu;
  }

  int sections = 0;
  for (int i = 0; i < image.line_count(); ++i) {
    const Line marker_line = read_line(image, i);
    if (marker_line.markers.empty()) continue;
    ++sections;
    bool headed = false;
    // Looks at the marker's own line and the two after it, cut off at the document's end. A marker
    // alone on its line has its heading below, while label 0 shares its line with text. Stopping
    // at the first heading keeps a later line from overwriting the result.
    for (int k = i; k < std::min(i + 3, static_cast<int>(image.line_count())) && !headed; ++k) {
      const Line line = read_line(image, k);
      const bool coloured =
          std::any_of(line.colour_codes.begin(), line.colour_codes.end(),
                      [](const std::string& c) { return c == "70" || c == "0F"; });
      // Colour and a visible cell must be on the same line, so a line holding only a colour code
      // is no heading.
      headed = coloured && line.cells.find_first_not_of(' ') != std::string::npos;
    }
    EXPECT_TRUE(headed) << "no heading after the marker in line " << i + 1;
  }
  // Also keeps the loop from passing with no markers found; ten matches the ten labels and the
  // keys F1 to F10.
  EXPECT_EQ(sections, 10);
}

}  // namespace
