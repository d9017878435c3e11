// The web page: shown lines as runs of VGA colours, labels as line anchors, F1-F10 as links.
#include <algorithm>
#include <array>
#include <cstdio>
#include <set>

#include "console/cp437.h"
#include "console/utf8.h"
#include "document/markup_scanner.h"
#include "publish/html_escape.h"
#include "publish/publish.h"
#include "publish/shown_lines.h"
#include "terminal/colour.h"

namespace publish {
namespace {

// The label a function key looks for: F1 to F9 the digits 1 to 9, F10 the digit 0.
std::uint8_t key_label(int key) { return static_cast<std::uint8_t>(key == 10 ? '0' : '0' + key); }

std::string hex2(unsigned value) {
  std::array<char, 3> digits{};
  std::snprintf(digits.data(), digits.size(), "%02x", value & 0xFF);
  return digits.data();
}

std::string rgb(std::uint32_t colour) {
  std::array<char, 8> text{};
  std::snprintf(text.data(), text.size(), "#%06x", static_cast<unsigned>(colour));
  return text.data();
}

// An anchor's name for a label byte: letters and digits as themselves, any other byte in hex.
std::string anchor(std::uint8_t label) {
  const bool plain = (label >= '0' && label <= '9') || (label >= 'A' && label <= 'Z') ||
                     (label >= 'a' && label <= 'z');
  return plain ? std::string("label-") + static_cast<char>(label) : "label-x" + hex2(label);
}

void append_glyph(std::string& out, std::uint8_t byte) {
  std::string glyph;
  console::append_utf8(glyph, console::glyph(byte));
  append_html_escaped(out, glyph);
}

// The style of one attribute: VGA foreground and background, the top bit as blink.
std::string attribute_style(std::uint8_t a) {
  std::string css = ".a" + hex2(a) + "{color:" + rgb(terminal::kVgaRgb[a & 0x0F]) +
                    ";background:" + rgb(terminal::kVgaRgb[(a >> 4) & 0x07]) + "}";
  if (a & 0x80) css += ".a" + hex2(a) + "{animation:blink 1s steps(1) infinite}";
  return css + "\n";
}

bool alnum(std::uint8_t b) {
  return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

// The function key whose name "F1" to "F10" starts at cell i as a word of its own, or 0.
int key_name_at(const std::vector<Cell>& cells, std::size_t i, std::size_t end,
                std::size_t& length) {
  if (cells[i].byte != 'F' || (i > 0 && alnum(cells[i - 1].byte))) return 0;
  std::size_t j = i + 1;
  int key = 0;
  while (j < end && j - i <= 2 && cells[j].byte >= '0' && cells[j].byte <= '9') {
    key = key * 10 + (cells[j].byte - '0');
    ++j;
  }
  if (j == i + 1 || (j < end && alnum(cells[j].byte)) || key < 1 || key > 10) return 0;
  length = j - i;
  return key;
}

// One line's cells as runs of one attribute; a key name whose label the document holds is a
// link to that label's first line.
void append_line(std::string& out, const ShownLine& line, std::size_t end,
                 const std::set<std::uint8_t>& labels) {
  std::size_t i = 0;
  while (i < end) {
    std::size_t length = 0;
    const int key = key_name_at(line.cells, i, end, length);
    const bool link = key != 0 && labels.count(key_label(key)) != 0;
    if (!link) length = 1;
    // A run goes on while the attribute holds and no key name begins.
    std::size_t j = i + length;
    if (!link) {
      std::size_t ignored = 0;
      while (j < end && line.cells[j].attribute == line.cells[i].attribute &&
             key_name_at(line.cells, j, end, ignored) == 0) {
        ++j;
      }
    }
    const std::string cls = "a" + hex2(line.cells[i].attribute);
    if (link) {
      out += "<a class=\"" + cls + "\" href=\"#" + anchor(key_label(key)) + "\">";
    } else {
      out += "<span class=\"" + cls + "\">";
    }
    for (std::size_t k = i; k < j; ++k) append_glyph(out, line.cells[k].byte);
    out += link ? "</a>" : "</span>";
    i = j;
  }
}

}  // namespace

std::string as_html(const document::Image& image, std::string_view title) {
  const auto lines = shown_lines(image);
  std::set<std::uint8_t> attributes;
  std::set<std::uint8_t> labels;
  for (const auto& line : lines) {
    for (const auto& cell : line.cells) attributes.insert(cell.attribute);
    for (const auto& label : line.labels) labels.insert(label.label);
  }
  // The page is cleared in the colour the viewer clears its window in at start: the first
  // line's opening colour code, or light grey on black.
  std::uint8_t start = 0x07;
  if (image.text_length() > 0 && image.at(0) == '~') {
    start = document::colour_code_at(image.text(), 1).value_or(start);
  }

  std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  append_html_escaped(out, title);
  out += "</title>\n<style>\n";
  out += "body{margin:0;background:" + rgb(terminal::kVgaRgb[(start >> 4) & 0x07]) +
         ";color:" + rgb(terminal::kVgaRgb[start & 0x0F]) + "}\n";
  out += "nav{font:1em monospace;padding:.3em 1ch;background:#aaa}\n";
  out += "nav a{color:#000;margin-right:2ch}\n";
  out +=
      "pre{font:1em/1.15 \"DejaVu Sans Mono\",\"Liberation Mono\",monospace;margin:0;"
      "padding:1ch}\n";
  out += "pre a{text-decoration:underline}\n";
  out += "@keyframes blink{50%{color:transparent}}\n";
  for (const auto a : attributes) out += attribute_style(a);
  out += "</style>\n</head>\n<body>\n";
  if (std::any_of(labels.begin(), labels.end(),
                  [](std::uint8_t l) { return l >= '0' && l <= '9'; })) {
    out += "<nav>";
    for (int key = 1; key <= 10; ++key) {
      if (labels.count(key_label(key)) == 0) continue;
      out += "<a href=\"#" + anchor(key_label(key)) + "\">F" + std::to_string(key) + "</a>";
    }
    out += "</nav>\n";
  }
  // One preformatted block: a line is its cells and a line end, as a reader copies it.
  out += "<pre>";
  std::set<std::uint8_t> anchored;
  for (const auto& line : lines) {
    // A line is the anchor of the first marker of each label it holds, as a key's first jump
    // puts that line at the top.
    for (const auto& label : line.labels) {
      if (anchored.insert(label.label).second) {
        out += "<a id=\"" + anchor(label.label) + "\"></a>";
      }
    }
    append_line(out, line, shown_length(line, start & 0x70), labels);
    out += "\n";
  }
  out += "</pre>\n</body>\n</html>\n";
  return out;
}

}  // namespace publish
