// Fuzz target of the terminal console on a pty: input, resizes, stops, a stalled print; Esc ends.
#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/pc_keys.h"
#include "devices/descriptor_write.h"
#include "fuzz/fuzz_check.h"
#include "programs/support/terminal_files.h"
#include "pty/pty_run.h"
#include "pty/terminal_modes.h"
#include "terminal/terminal_console.h"

namespace {

using namespace std::chrono_literals;

// A printer that takes nothing: a FIFO whose reader never reads, made once per process
// and removed with its folder when the process ends.
char g_folder[] = "/tmp/console_fuzz_XXXXXX";

std::string printer_path() {
  static const std::string path = [] {
    fuzz::check(mkdtemp(g_folder) != nullptr, "no temporary folder");
    const std::string fifo = std::string(g_folder) + "/printer";
    fuzz::check(mkfifo(fifo.c_str(), 0600) == 0, "no FIFO");
    std::atexit([] {
      unlink((std::string(g_folder) + "/printer").c_str());
      rmdir(g_folder);
    });
    return fifo;
  }();
  return path;
}

// The console as a viewer uses it: each key draws on the screen, P prints to the stalled
// printer until Esc gives the print up or it stalls for 300 ms, Esc outside a print ends.
int console_body(const std::string& printer) {
  terminal::TerminalConsole con(STDIN_FILENO, STDOUT_FILENO, {});
  programs::TerminalEscape escape(con);
  const int reader = open(printer.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  const int device = open(printer.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (reader < 0 || device < 0) return 3;
  const std::vector<std::uint8_t> text(256 * 1024, 'x');
  try {
    for (int n = 0;; ++n) {
      const console::Key k = con.read_key();
      if (k == console::kEscKey) break;
      con.set_cursor({n % 25, (n * 7) % 80});
      con.write_char(k.ch >= 0x20 ? k.ch : '#', static_cast<std::uint8_t>(n), 1 + n % 5);
      if (k == console::typed_key('P'))
        devices::write_through(device, text, {.stall_limit = 300ms, .cancel = &escape});
    }
  } catch (const console::InputClosed&) {
    return 4;
  }
  con.finish();
  return 0;
}

}  // namespace

// Input: operations, each an opcode byte and its arguments: bytes typed, a resize, a stop
// and continue, a print started, a pause.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string printer = printer_path();
  pty::Launch how;
  how.body = [printer] { return console_body(printer); };
  how.job_control = true;
  pty::PtyRun term(how);
  fuzz::check(term.wait_first_frame(), "no first frame");
  int ops = 0;
  while (in.remaining_bytes() > 0 && ops++ < 24) {
    switch (in.ConsumeIntegralInRange(0, 5)) {
      case 0:
        term.send(in.ConsumeRandomLengthString(64));
        break;
      case 1:
        term.resize(in.ConsumeIntegralInRange(2, 60), in.ConsumeIntegralInRange(10, 200));
        break;
      case 2:
        term.signal(SIGTSTP);
        term.wait_stopped(200ms);
        term.signal(SIGCONT);
        // Keys typed before the continue handler has run meet the cooked line discipline,
        // where Ctrl+\ is SIGQUIT, as on any terminal: type once raw mode is back.
        fuzz::check(
            term.pump_until([&term] { return (term.slave_modes().c_lflag & ISIG) == 0; }, 1000ms),
            "raw mode not back after a continue");
        break;
      case 3:
        term.send("P");
        break;
      case 4:
        term.pump_until([] { return false; },
                        std::chrono::milliseconds(in.ConsumeIntegralInRange(0, 30)));
        break;
      default:
        term.signal(SIGWINCH);
        break;
    }
  }
  term.resize(25, 80);
  // Esc, again and again: one gives up a print, one ends the run, whatever input came
  // before; the paste's end mark first, in case a paste is still open.
  std::optional<pty::ExitInfo> exit;
  for (int i = 0; i < 30 && !exit; ++i) {
    term.send("\x1b[201~\x1b[27u");
    exit = term.wait_exit(200ms);
  }
  fuzz::check(exit.has_value(), "Esc did not end the run");
  fuzz::check(WIFEXITED(exit->status) && WEXITSTATUS(exit->status) == 0,
              "the console ended badly: " + exit->describe());
  fuzz::check(pty::same_modes(pty::fresh_pty_modes(), term.slave_modes()),
              "the terminal's modes were not handed back");
  return 0;
}
