// The slow link: a throttled reader of the pty, libvterm answering queries, keys on a clock.
#include "bench/slow_link.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>

#include "pty/emulator.h"
#include "pty/key_script.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

}  // namespace

// Runs a program on a pseudo-terminal whose output is drained no faster than a serial line would
// carry it, while keys arrive on a fixed clock. One loop, carry, does all the reading: it earns a
// byte allowance from elapsed time, spends it on reads and feeds the bytes to an emulator, whose
// replies go back as input. The first frame must be drained before counting starts, and the tail
// is timed before Esc is sent.
SlowLinkRun run_slow_link(const std::string& program, int baud, int pairs, int keys_per_second) {
  SlowLinkRun run;
  winsize size{};
  size.ws_row = 25;
  size.ws_col = 80;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) {
    run.fault = "forkpty failed";
    return run;
  }
  if (pid == 0) {
    // The child gets a fixed terminal type and locale, so its output does not depend on the shell
    // that started the benchmark.
    setenv("TERM", "xterm-256color", 1);
    setenv("LANG", "C.UTF-8", 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    unsetenv("COLORTERM");
    unsetenv("TMUX");
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from the
    // parent.
    _exit(127);
  }
  pty::Emulator screen(25, 80, [master](std::string_view reply) {
    [[maybe_unused]] const ssize_t n = write(master, reply.data(), reply.size());
  });
  const double bytes_per_second = baud / 10.0;
  const Clock::time_point began = Clock::now();
  double allowed = 0;  // bytes the link could have carried so far, less those read
  Clock::time_point last_byte = began;
  Clock::time_point refill = began;
  bool counting = false;
  // Reads what the link carries until `until`, or until output has been quiet for `quiet`.
  const auto carry = [&](Clock::time_point until, milliseconds quiet) {
    std::array<char, 4096> buffer;
    while (Clock::now() < until) {
      const Clock::time_point now = Clock::now();
      // At 9600 baud, 10 ms earn 9.6 bytes: nine can be read and 0.6 is kept. The cap stops idle
      // time from saving up a burst and keeps each read within the buffer.
      allowed =
          std::min(allowed + std::chrono::duration<double>(now - refill).count() * bytes_per_second,
                   static_cast<double>(buffer.size()));
      refill = now;
      if (now - last_byte > quiet) return;
      // A read of zero bytes would return 0 and look like the end of the output.
      if (allowed < 1) {
        usleep(1000);
        continue;
      }
      pollfd in{master, POLLIN, 0};
      // The short timeout brings the loop back to its deadline and quiet checks when nothing
      // arrives.
      if (poll(&in, 1, 5) <= 0) continue;
      const ssize_t n = read(master, buffer.data(), static_cast<std::size_t>(allowed));
      if (n <= 0) return;
      allowed -= static_cast<double>(n);
      last_byte = Clock::now();
      if (counting) run.bytes += static_cast<std::size_t>(n);
      screen.feed(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
    }
  };
  // The first frame, then quiet.
  last_byte = began;
  carry(began + std::chrono::seconds(20), milliseconds(1500));
  counting = true;
  const milliseconds gap(1000 / keys_per_second);
  Clock::time_point next = Clock::now();
  Clock::time_point last_key{};
  for (int k = 0; k < 2 * pairs; ++k) {
    const std::string_view key = k % 2 == 0 ? pty::xterm::kPgDn : pty::xterm::kPgUp;
    [[maybe_unused]] const ssize_t n = write(master, key.data(), key.size());
    last_key = Clock::now();
    ++run.keys;
    // Counting from the previous due time, not from now, keeps delays from adding up over the run.
    next += gap;
    last_byte = Clock::now();  // keys are no quiet
    carry(next, milliseconds(60000));
  }
  carry(Clock::now() + std::chrono::seconds(60), milliseconds(3000));
  if (last_byte > last_key)
    run.last_key_to_last_byte = std::chrono::duration_cast<milliseconds>(last_byte - last_key);
  [[maybe_unused]] const ssize_t n = write(master, pty::xterm::kEsc, 1);
  carry(Clock::now() + std::chrono::seconds(5), milliseconds(1000));
  // A child that has already exited keeps its pid until waitpid collects it, so the signal cannot
  // reach another process.
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  close(master);
  return run;
}

}  // namespace bench
