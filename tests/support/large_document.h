// A document of any number of lines for the large-document tests and benchmark, with a label
// near its end and a word found only on its last line.
#pragma once

#include <string>

namespace testing_support {

// The word only the last line holds, and one that no line holds.
inline constexpr const char* kLastLineWord = "zephyr";
inline constexpr const char* kAbsentWord = "quokka";
// The label F7 reaches: on the tenth line from the end.
inline constexpr char kLateLabel = '7';

// `lines` lines of UTF-8 text with LF ends, in the viewer's markup: a first line that sets
// the colour, numbered lines of about 70 bytes with a colour code in every tenth, box-drawing
// characters in every seventh, the marker "~#7" starting the tenth line from the end, and
// kLastLineWord on the last line only.
std::string large_document_text(int lines);

// The text of line `n` (from 1) as the viewer shows it on a row: markup gone.
std::string large_document_row(int n, int lines);

}  // namespace testing_support
