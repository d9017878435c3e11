// The modes of a fresh pseudo-terminal, read once, and the comparison of what raw mode changes.
#include "pty/terminal_modes.h"

#include <pty.h>
#include <unistd.h>

namespace pty {

termios fresh_pty_modes() {
  static const termios modes = [] {
    int master = -1;
    int slave = -1;
    termios t{};
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) == 0) {
      tcgetattr(slave, &t);
      close(master);
      close(slave);
    }
    return t;
  }();
  return modes;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_cc[VMIN] == b.c_cc[VMIN] && a.c_cc[VTIME] == b.c_cc[VTIME];
}

}  // namespace pty
