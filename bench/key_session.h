// The fixed key session of the benchmark: the viewer's keys and the closest keys of less.
#pragma once

#include <string>
#include <vector>

#include "document/image.h"

namespace bench {

// One command of the session. Each key is sent on its own and waited for, as typed.
struct Step {
  std::string command;              // the report row it counts in, such as "PgDn" or "F3"
  std::vector<std::string> viewer;  // what an xterm sends for the viewer's keys
  std::vector<std::string> pager;   // the same for less; empty when less has no counterpart
};

// The options less runs with: colours, long lines cut (so Left and Right shift by the
// viewer's 20 columns) and searches that ignore case like the viewer's.
inline constexpr const char* kLessOptions = "-R -S -#20 -i";

// From the first screen: unchanged redraws (PgUp at the top, Left at column 1,
// Shift+F1), PgDn to the last page, End, Home, runs of ten Down and ten Up, three Right
// and three Left, F1 to F10, go to line 150, a find of "price", five continues, Esc.
std::vector<Step> session(const document::Image& image);

}  // namespace bench
