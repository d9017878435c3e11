// Row markup from the screen's cells and the style sheet of the VGA colours.
#include "web/row_markup.h"

#include <cstdio>

#include "console/cp437.h"
#include "console/utf8.h"
#include "publish/html_escape.h"
#include "terminal/colour.h"

namespace web {
namespace {

void append_glyph(std::string& out, std::uint8_t byte) {
  const char32_t c = console::glyph(byte);
  if (c < 0x80) {
    const char ascii = static_cast<char>(c);
    publish::append_html_escaped(out, std::string_view(&ascii, 1));
  } else {
    console::append_utf8(out, c);
  }
}

std::string css_colour(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", static_cast<unsigned>(rgb & 0xFFFFFF));
  return text;
}

}  // namespace

std::string row_markup(const Row& row) {
  std::string out;
  std::size_t at = 0;
  while (at < row.size()) {
    const std::uint8_t attr = row[at].attr;
    out += "<span class=\"f" + std::to_string(attr & 0x0F) + " b" + std::to_string(attr >> 4 & 7) +
           ((attr & 0x80) != 0 ? " k\">" : "\">");
    for (; at < row.size() && row[at].attr == attr; ++at) append_glyph(out, row[at].ch);
    out += "</span>";
  }
  return out;
}

std::string palette_style() {
  std::string css;
  for (std::size_t i = 0; i < terminal::kVgaRgb.size(); ++i) {
    const std::string colour = css_colour(terminal::kVgaRgb[i]);
    css += ".f" + std::to_string(i) + "{color:" + colour + "}";
    // The background's top bit is blink, so only the eight dark colours are backgrounds.
    if (i < 8) css += ".b" + std::to_string(i) + "{background-color:" + colour + "}";
  }
  css +=
      ".k{animation:blink 1.07s step-end infinite}"
      "@keyframes blink{50%{-webkit-text-fill-color:transparent}}";
  return css;
}

}  // namespace web
