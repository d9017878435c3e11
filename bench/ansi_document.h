// The document image as a pager is given it: UTF-8 text with its colours as ANSI SGR codes.
#pragma once

#include <string>

#include "document/image.h"

namespace bench {

// One text line per document line, each ended by LF: markup hidden, colour codes as SGR
// in the 16 ANSI colours, every byte as the viewer's glyph in UTF-8. The attribute runs on
// from line to line as the viewer's renderer carries it; 0x07 is written as the terminal's
// default colours, and every coloured line opens with its whole colour and ends with a
// reset, so a pager that draws any line alone colours it right.
std::string ansi_document(const document::Image& image);

// The same lines without colour codes, for a program that would show SGR as text.
std::string plain_document(const document::Image& image);

}  // namespace bench
