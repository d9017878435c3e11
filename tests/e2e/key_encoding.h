// The bytes terminals of several families send for PC keys.
#pragma once

#include <string>
#include <string_view>

#include "console/key.h"

namespace e2e {

enum class Family {
  kXterm,             // normal cursor mode: CSI A, CSI H, SS3 P
  kXtermApplication,  // application cursor mode: SS3 A, SS3 H
  kVt220,             // CSI 1~ and CSI 4~ for Home and End
  kRxvt,              // CSI 7~ / 8~, F1-F4 as CSI 11~ .. 14~, Backspace as ^H
  kLinux,             // the Linux console: F1-F5 as CSI [A .. CSI [E
};

std::string_view name(Family f);

// What a terminal of the family sends for the key. Only keys that terminal has: a
// plain cursor or function key, Esc, Enter, Backspace, Tab, a control byte or a
// printable ASCII character. Anything else is a fault in the test and throws.
std::string encode(console::Key key, Family f);

// A short readable name for messages: "Down", "F3", "'x'", "Ctrl+\\".
std::string key_name(console::Key key);

}  // namespace e2e
