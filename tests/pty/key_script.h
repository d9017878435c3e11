// The reading run's keys: the viewer's as an xterm sends them and the closest keys of less.
#pragma once

#include <string>
#include <vector>

#include "document/image.h"

namespace pty {

// What an xterm sends for the viewer's keys.
namespace xterm {
inline constexpr const char* kPgUp = "\x1b[5~";
inline constexpr const char* kPgDn = "\x1b[6~";
inline constexpr const char* kHome = "\x1b[H";
inline constexpr const char* kEnd = "\x1b[F";
inline constexpr const char* kUp = "\x1b[A";
inline constexpr const char* kDown = "\x1b[B";
inline constexpr const char* kRight = "\x1b[C";
inline constexpr const char* kLeft = "\x1b[D";
inline constexpr const char* kShiftF1 = "\x1b[1;2P";
inline constexpr const char* kFunction[10] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",
                                              "\x1b[15~", "\x1b[17~", "\x1b[18~", "\x1b[19~",
                                              "\x1b[20~", "\x1b[21~"};
inline constexpr const char* kEnter = "\r";
inline constexpr const char* kEsc = "\x1b";
}  // namespace xterm

// One command of the script. Each key is sent on its own and waited for, as typed.
struct Step {
  std::string command;              // the report row it counts in, such as "PgDn" or "F3"
  std::vector<std::string> viewer;  // what an xterm sends for the viewer's keys
  std::vector<std::string> pager;   // the same for less; empty when less has no counterpart
};

// The options less runs with: colours, long lines cut (so Left and Right shift by the
// viewer's 20 columns) and searches that ignore case like the viewer's.
inline constexpr const char* kLessOptions = "-R -S -#20 -i";

// The reading run, from the first screen: PgDn page by page to the last page,
// Home, 40 Down, 40 Up, End, Home, Esc.
std::vector<Step> reading_script(const document::Image& image);

}  // namespace pty
