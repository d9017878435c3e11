// Esc on the terminal as the way to give up a print that stalls; the console keeps the other keys.
#pragma once

#include "devices/write_cancel.h"
#include "terminal/terminal_console.h"

namespace programs {

class TerminalEscape : public devices::WriteCancel {
 public:
  explicit TerminalEscape(terminal::TerminalConsole& terminal) : terminal_(terminal) {}
  int wait_fd() const override { return terminal_.input_fd(); }
  bool escape_pressed() override { return terminal_.take_escape(); }

 private:
  terminal::TerminalConsole& terminal_;
};

}  // namespace programs
