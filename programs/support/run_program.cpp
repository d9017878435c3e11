// The programs' shared main: checks for a terminal, builds the console and services, runs the
// viewer.
#include "programs/support/run_program.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>

#include "devices/device_file_service.h"
#include "terminal/terminal_console.h"
#include "document/image.h"
#include "viewer/command_loop.h"
#include "viewer/state.h"

namespace programs {

int run_program(std::span<const std::uint8_t> image) {
  const char* const name = program_invocation_short_name;
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fprintf(stderr, "%s: standard input and output must be a terminal\n", name);
    return 1;
  }
  try {
    const document::Image document(image);
    terminal::TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO,
                                      terminal::terminal_modes_from_environment());
    // Printing to the terminal itself overwrites the screen behind the console's back.
    devices::DeviceFileService files([&terminal] { terminal.repaint_all(); });
    viewer::State state(document, terminal, files);
    try {
      viewer::run(state);
    } catch (const console::InputClosed&) {
      // The terminal hung up or its input ended: the run is over, nothing went wrong.
    }
    terminal.finish();
    return 0;
  } catch (const std::exception& e) {
    // The console's destructor has handed the terminal back by now.
    std::fprintf(stderr, "%s: %s\n", name, e.what());
    return 1;
  }
}

}  // namespace programs
