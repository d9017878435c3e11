// Golden screens: the text and attribute map of a screen, and the compare-or-rewrite of its file.
#include "support/golden_screen.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

#include "console/cp437.h"
#include "console/utf8.h"

namespace testing_support {
namespace {

// Turns a screen into readable text and compares that text with a stored file. golden_rows
// resolves each cell to a glyph and a style description, golden_text lays these out as a picture,
// a map of style letters, a legend and the cursor, and check_golden compares the result or
// rewrites the file. An empty string from check_golden means success; otherwise it returns the
// message to show.
constexpr const char* kVgaNames[16] = {"black",     "blue",          "green",       "cyan",
                                       "red",       "magenta",       "brown",       "light grey",
                                       "dark grey", "light blue",    "light green", "light cyan",
                                       "light red", "light magenta", "yellow",      "white"};

// The low four bits pick the foreground, the next three the background, and the top bit means
// blinking. So 0x1F gives "1F white on blue" and 0x8F gives "8F white on black, blinking".
std::string style_of(std::uint8_t attr) {
  char hex[4];
  std::snprintf(hex, sizeof hex, "%02X", attr);
  std::string s =
      std::string(hex) + " " + kVgaNames[attr & 0x0F] + " on " + kVgaNames[attr >> 4 & 0x07];
  if (attr & 0x80) s += ", blinking";
  return s;
}

// A final line end adds no empty line, so texts that differ only there split into the same lines.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

}  // namespace

GoldenRows golden_rows(const console::TextScreen& screen) {
  GoldenRows rows(console::kRows);
  for (int r = 0; r < console::kRows; ++r)
    for (int c = 0; c < console::kColumns; ++c) {
      const console::Cell cell = screen.at(r, c);
      rows[r].push_back({console::utf8(console::glyph(cell.ch)), style_of(cell.attr)});
    }
  return rows;
}

std::string golden_text(const std::string& title, const GoldenRows& rows,
                        const console::Position& cursor) {
  // Letters in the order the styles first appear, row by row.
  std::map<std::string, char> letters;
  // The map sorts by style text, so this list keeps the order of first appearance for the legend.
  std::vector<std::string> order;
  for (const auto& row : rows)
    for (const auto& cell : row)
      if (letters.emplace(cell.style, static_cast<char>('A' + letters.size())).second)
        order.push_back(cell.style);
  std::string out = "# " + title + "\n";
  for (const auto& row : rows) {
    out += "|";
    for (const auto& cell : row) out += cell.glyph;
    out += "|\n";
  }
  out += "\n";
  for (const auto& row : rows) {
    out += "|";
    for (const auto& cell : row) out += letters.at(cell.style);
    out += "|\n";
  }
  out += "\n";
  for (const auto& style : order) out += std::string(1, letters.at(style)) + " " + style + "\n";
  out += "cursor row " + std::to_string(cursor.row) + " column " + std::to_string(cursor.column) +
         "\n";
  return out;
}

std::string check_golden(const std::string& source_dir, const std::string& name,
                         const std::string& text) {
  const auto path = std::filesystem::path(source_dir) / "golden" / (name + ".txt");
  // Only the exact value 1 rewrites; with any other value the comparison goes ahead. A rewrite
  // reports success without looking at the old content.
  if (const char* update = std::getenv("GOLDEN_UPDATE"); update && std::string(update) == "1") {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return {};
  }
  std::ifstream in(path, std::ios::binary);
  if (!in) return path.string() + " is missing: run the tests with GOLDEN_UPDATE=1 to write it";
  // Binary mode and a whole-file read keep the comparison exact to the byte.
  const std::string want(std::istreambuf_iterator<char>(in), {});
  if (want == text) return {};
  const auto a = lines_of(want);
  const auto b = lines_of(text);
  // Runs to the longer of the two, so a line present on one side only shows against "(nothing)".
  // The first difference ends the search.
  for (std::size_t i = 0; i < std::max(a.size(), b.size()); ++i) {
    const std::string x = i < a.size() ? a[i] : "(nothing)";
    const std::string y = i < b.size() ? b[i] : "(nothing)";
    if (x != y)
      return path.string() + " line " + std::to_string(i + 1) + " differs:\n  golden: " + x +
             "\n  now:    " + y + "\n(GOLDEN_UPDATE=1 rewrites the file after a wanted change)";
  }
  // Reached when the bytes differ but no line does, as when just one side has a line end after its
  // last line.
  return path.string() + " differs";
}

}  // namespace testing_support
