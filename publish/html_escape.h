// HTML's five special characters escaped, for text and attribute values alike: the one escape of
// the exported page and the web viewer's page.
#pragma once

#include <string>
#include <string_view>

namespace publish {

// Header-only, so the web viewer's WebAssembly build takes it without the rest of publish/.
inline void append_html_escaped(std::string& out, std::string_view text) {
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
}

}  // namespace publish
