// The signal handling while the viewer holds the terminal: restore it on every way out, wake the
// key wait.
#pragma once

#include <termios.h>

#include <string_view>

namespace terminal {

// What signals asked of the key wait since it last looked.
struct SignalEvents {
  bool resized = false;    // SIGWINCH: read the terminal size again
  bool continued = false;  // SIGCONT: raw mode is back; repaint everything
};

// Installs the handlers for as long as it lives (one at a time in a process):
// - SIGWINCH and SIGCONT note the event and wake the key wait through a self-pipe;
// - SIGTSTP restores the terminal, then stops the process, and is caught again for the
//   next stop; SIGCONT after it puts back raw mode and the input modes at once;
// - terminating and fatal signals restore the terminal, then take their previous
//   action (normally: the process dies of the signal);
// - SIGPIPE is caught and dropped, so a write to a closed pipe fails instead of killing
//   (a handler, unlike SIG_IGN, is not passed on to programs started by exec).
// A signal that was ignored when the handlers went in stays ignored (nohup, a
// background job's SIGINT).
class TerminalSignals {
 public:
  // "Restore the terminal" means: write `restore_bytes` to out_fd, then put `cooked` on
  // tty_fd at once, without waiting for output to drain. A terminal that takes no bytes
  // (a stalled link) gets none after a short while, so a signal still ends the program.
  // Resuming puts `raw` back the same way. restore_bytes must stay valid while the
  // handlers are in.
  TerminalSignals(int tty_fd, int out_fd, const termios& cooked, const termios& raw,
                  std::string_view restore_bytes);
  ~TerminalSignals();
  TerminalSignals(const TerminalSignals&) = delete;
  TerminalSignals& operator=(const TerminalSignals&) = delete;

  // Readable while events are waiting; poll it beside the terminal.
  int wake_fd() const;
  // The events since the last call; empties the self-pipe.
  SignalEvents take();
  // Whether the restore also pops the keyboard protocol's flags (CSI < u) first.
  void set_keyboard_protocol(bool pushed);
  // Whether the input modes (bracketed paste) are on, so that a resume switches them on
  // again, and a pushed keyboard protocol is pushed again with them.
  void set_input_modes(bool on);
};

}  // namespace terminal
