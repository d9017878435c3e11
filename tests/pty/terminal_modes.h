// The modes of a fresh pseudo-terminal, and whether a program handed the modes back as it found
// them.
#pragma once

#include <termios.h>

namespace pty {

// The modes a new pseudo-terminal starts in: what a program run on one finds and must leave.
termios fresh_pty_modes();

// The flags and the read settings (VMIN, VTIME) agree: what raw mode changes and must restore.
bool same_modes(const termios& a, const termios& b);

}  // namespace pty
