// The process's environment, read in one place at start: the terminal's variables, the
// locale's character set and the print queues, handed to the rest as values.
#pragma once

#include <array>
#include <string>

#include "terminal/capabilities.h"

namespace programs {

struct ProcessEnvironment {
  terminal::Environment terminal;  // TERM, COLORTERM, NO_COLOR, TMUX
  // The locale's character set (LC_ALL, LC_CTYPE, LANG): as its name states it ("UTF-8" of
  // "en_GB.UTF-8@euro"); for a name that does not, as nl_langinfo(CODESET) names it, or,
  // when that locale is not installed, the locale's own name.
  std::string character_set;
  std::array<std::string, 3> printer_queues;  // LPT1, LPT2, LPT3; empty: not set
};

// Reads the variables; the process's own locale is left as it is.
ProcessEnvironment read_environment();

}  // namespace programs
