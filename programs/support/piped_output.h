// A viewer whose standard output is a pipe or a file: the document written as a reader sees
// it, as text or with ANSI colours, instead of the full-screen view.
#pragma once

#include <cstdio>
#include <optional>
#include <string_view>

#include "document/image.h"

namespace programs {

// --color=WHEN: colours in the written document always, never, or where the output is a
// terminal (auto), which for the written document is never.
enum class ColourWhen { kAuto, kAlways, kNever };

// "always", "never" or "auto"; nothing for any other word.
std::optional<ColourWhen> colour_when(std::string_view word);

// Writes the document to fd whole, as text (UTF-8 glyphs, or ASCII look-alikes when utf8 is
// false) or, with colour, as ANSI text for `less -R`. Returns the exit status: 0 when it is
// written, and also when the reader has gone (EPIPE: `viewer | head` stops it, which is no
// fault); 1 after one line on err naming the failure for any other write error.
int write_document(int fd, const document::Image& image, bool utf8, bool colour,
                   std::string_view program_name, std::FILE* err);

}  // namespace programs
