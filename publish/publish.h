// The document as others read it: plain text, text with ANSI colours for a pager, and a web page.
#pragma once

#include <string>
#include <string_view>

#include "document/image.h"

namespace publish {

// One line per document line, as a reader sees it: markup gone, trailing blanks dropped, lines
// ended by LF; glyphs as UTF-8, or ASCII look-alikes when utf8 is false.
std::string as_text(const document::Image& image, bool utf8);

// The same with SGR colours (for less -R), each line starting from the colour in force. The
// attribute runs on from line to line as the viewer's renderer carries it; 0x07 is the
// terminal's own colours, and a coloured line ends with a reset, so any line drawn alone shows
// right. Trailing blanks are kept where their background shows.
std::string as_ansi(const document::Image& image, bool utf8);

// One self-contained HTML page in the document's colours (VGA palette, monospace), labels as
// anchors and F1-F10 as links.
std::string as_html(const document::Image& image, std::string_view title);

}  // namespace publish
