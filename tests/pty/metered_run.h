// A program on a pseudo-terminal under libvterm, with what each key costs on the wire measured.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pty/emulator.h"
#include "pty/pty_run.h"

namespace pty {

using Micros = std::chrono::microseconds;

// The emulated screen at one moment, as a user sees it.
struct ScreenShot {
  int rows = 0;
  int columns = 0;
  std::vector<pty::TermCell> cells;  // row by row
  console::Position cursor;

  const pty::TermCell& at(int row, int column) const { return cells[row * columns + column]; }
};

ScreenShot shoot(const pty::Emulator& screen);

// Cells of rows [first, last] that differ between two shots, and the UTF-8 bytes of
// what the later one shows in them: the least a terminal must be sent to get there.
struct Change {
  int cells = 0;
  std::size_t utf8_bytes = 0;
};
Change change(const ScreenShot& before, const ScreenShot& after, int first_row = 0,
              int last_row = -1);
// UTF-8 bytes of a whole row's glyphs.
std::size_t row_utf8_bytes(const ScreenShot& shot, int row);

// What one key (or the start) cost.
struct KeyCost {
  std::string output;          // every byte the program sent for it
  std::optional<long> writes;  // write() calls it made; unknown once it has exited
  Change change;               // on the emulated screen
  Micros latency{};            // key sent (or program started) to the last byte
  std::optional<Micros> cpu;   // the program's CPU time (user and system) for it
  bool settled = false;        // false: the time limit ran out first
};

// Starts the program at once; start() waits for its first complete frame. Every wait
// has a time limit, and the destructor kills a child that is still running.
class MeteredRun {
 public:
  // How long output must stay quiet before a key counts as done where the program marks
  // no frame's end, as less does not.
  static constexpr std::chrono::milliseconds kQuiet{120};

  // `rest`: each key goes at least that long after the program's last output. A key's CPU
  // time grows with how long the program slept before it (its caches and the core go
  // cold), so a comparison gives every program the same rest.
  explicit MeteredRun(const pty::Launch& how,
                      std::chrono::milliseconds rest = std::chrono::milliseconds(0));

  KeyCost start(std::chrono::milliseconds limit = std::chrono::milliseconds(10000));
  // Sends one key's bytes and waits until the program is done with it.
  KeyCost press(std::string_view key,
                std::chrono::milliseconds limit = std::chrono::milliseconds(5000));
  // Waits for the program to end; how it ended, when it did.
  std::optional<pty::ExitInfo> wait_exit(std::chrono::milliseconds limit);
  // The program's peak resident set so far (VmHWM), in KiB; nothing once it has exited.
  // Not wait4's ru_maxrss: the harness forks the child from this process, and the
  // kernel counts the forked copy of its memory in the child's ru_maxrss.
  std::optional<long> peak_rss_kb() const;

  const pty::Emulator& screen() const { return pty_.screen(); }
  bool running() const { return pty_.running(); }

 private:
  KeyCost measure(std::chrono::steady_clock::time_point since, std::size_t mark,
                  const ScreenShot& before, std::chrono::milliseconds limit);
  std::optional<long> write_calls() const;
  // Asleep: waiting for input again. A key wakes the program within microseconds,
  // far inside the quiet time every wait also asks for.
  bool idle() const;

  std::chrono::steady_clock::time_point launched_;
  std::chrono::milliseconds rest_;
  std::chrono::steady_clock::time_point last_output_;
  pty::PtyRun pty_;
};

}  // namespace pty
