// The file service of a viewer on the terminal: Esc gives a stalled print up, a print to the
// terminal repaints it, names and glyphs in the terminal's encoding.
#pragma once

#include <string>

#include "devices/device_file_service.h"
#include "devices/write_cancel.h"
#include "programs/support/environment.h"
#include "terminal/terminal_console.h"

namespace programs {

// Esc on the terminal as the way to give up a print that stalls; the console keeps the other
// keys.
class TerminalEscape : public devices::WriteCancel {
 public:
  explicit TerminalEscape(terminal::TerminalConsole& terminal) : terminal_(terminal) {}
  int wait_fd() const override { return terminal_.input_fd(); }
  bool escape_pressed() override { return terminal_.take_escape(); }

 private:
  terminal::TerminalConsole& terminal_;
};

// The device service bound to one terminal console, as every viewer program prints.
class TerminalFiles {
 public:
  TerminalFiles(terminal::TerminalConsole& terminal, const terminal::TerminalModes& modes,
                const ProcessEnvironment& environment, const std::string& job_title)
      : escape_(terminal),
        files_({
            .job_title = job_title,
            // Printing to the terminal itself overwrites the screen behind the console's back.
            .on_terminal_written = [&terminal] { terminal.repaint_all(); },
            .shown_on_terminal = ascii(modes) ? console::to_ascii : console::to_utf8,
            .cancel = &escape_,
            .printer_queues = environment.printer_queues,
            .names = ascii(modes) ? devices::NameEncoding::kAscii : devices::NameEncoding::kUtf8,
        }) {}
  TerminalFiles(const TerminalFiles&) = delete;
  TerminalFiles& operator=(const TerminalFiles&) = delete;

  devices::DeviceFileService& service() { return files_; }

 private:
  static bool ascii(const terminal::TerminalModes& modes) {
    return modes.glyphs == terminal::GlyphMode::kAscii;
  }
  TerminalEscape escape_;
  devices::DeviceFileService files_;
};

}  // namespace programs
