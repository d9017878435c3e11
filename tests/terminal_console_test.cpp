// The terminal console on a real pseudo-terminal: raw mode, keys, the Esc wait, idling, signals and
// hang-ups.
#include "terminal/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>

#include "console/pc_keys.h"
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's own count of the heap handed out.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif
#include "pty/pty_run.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void say(int fd, const std::string& line) {
  const std::string l = line + "\n";
  [[maybe_unused]] const ssize_t n = write(fd, l.data(), l.size());
}

// The console the child runs: a few coloured cells, then keys reported one a line
// until Esc, then finish() and a wait for the test to look at the terminal.
int console_body(int report) {
  // Synchronized output on: the tests find each frame's end by its closing sequence.
  terminal::Capabilities caps;
  caps.synchronized_output = true;
  terminal::TerminalConsole con(STDIN_FILENO, STDOUT_FILENO, {terminal::GlyphMode::kUtf8, caps});
  con.set_cursor({3, 2});
  con.write_char('A', 0x1F, 3);
  con.set_cursor({23, 0});
  try {
    for (;;) {
      const console::Key k = con.read_key();
      char line[32];
      std::snprintf(line, sizeof line, "key %02x %02x", k.scan, k.ch);
      say(report, line);
      if (k.scan == console::Scan::kEsc) break;
    }
  } catch (const console::InputClosed&) {
    return 7;
  }
  con.finish();
  say(report, "finished");
  char c;
  [[maybe_unused]] const ssize_t n = read(STDIN_FILENO, &c, 1);  // cooked again: a whole line
  return 0;
}

// The lines the child reports on a pipe of its own, read with a time limit.
class Reports {
 public:
  Reports() {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    read_ = fds[0];
    write_ = fds[1];
  }
  ~Reports() {
    close(read_);
    close(write_);
  }
  Reports(const Reports&) = delete;
  Reports& operator=(const Reports&) = delete;

  int fd() const { return write_; }  // for the child

  // The next line the child reported, waiting up to 3 s.
  std::optional<std::string> next() {
    const auto end = Clock::now() + 3s;
    while (lines_.find('\n') == std::string::npos) {
      pollfd p{read_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
      char buf[256];
      const ssize_t n = read(read_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      lines_.append(buf, n);
    }
    const std::string line = lines_.substr(0, lines_.find('\n'));
    lines_.erase(0, line.size() + 1);
    return line;
  }

 private:
  int read_ = -1;
  int write_ = -1;
  std::string lines_;
};

// The console body in a child on a pseudo-terminal, with its reports. With job_control
// it runs as a shell's job: in a process group of its own, in the foreground.
struct ConsoleChild {
  explicit ConsoleChild(bool job_control = false, std::function<void()> in_child = {})
      : term(how(reports.fd(), job_control, std::move(in_child))) {}

  static pty::Launch how(int report, bool job_control, std::function<void()> in_child) {
    pty::Launch l;
    l.body = [report] { return console_body(report); };
    l.job_control = job_control;
    l.in_child = std::move(in_child);
    return l;
  }

  bool raw() const {
    const termios t = term.slave_modes();
    return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (t.c_iflag & (IXON | ICRNL)) == 0;
  }
  bool cooked() const {
    const termios t = term.slave_modes();
    return (t.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG) && (t.c_iflag & IXON);
  }
  // The child's wait status, waiting up to 3 s; nothing if it is still running.
  std::optional<int> status() {
    const auto exit = term.wait_exit(3000ms);
    if (!exit) return std::nullopt;
    return exit->status;
  }

  Reports reports;  // before the pty run: the child inherits its write end
  pty::PtyRun term;
};

// CPU time the process has used, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string all((std::istreambuf_iterator<char>(stat)), {});
  std::istringstream rest(all.substr(all.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

TEST(TerminalConsole, RawModeKeysAndTheWayOut) {
  ConsoleChild child;
  ASSERT_TRUE(child.term.output_shows("\x1b[?2026l")) << child.term.output();
  EXPECT_NE(child.term.output().find("\x1b[?7l"), std::string::npos);
  EXPECT_NE(child.term.output().find("\x1b[97;44mAAA"), std::string::npos);
  EXPECT_TRUE(child.raw());

  // Waiting for a key uses no CPU.
  const long before = cpu_ticks(child.term.pid());
  usleep(300000);
  EXPECT_LE(cpu_ticks(child.term.pid()) - before, 2);

  child.term.send("t");
  EXPECT_EQ(child.reports.next(), "key 14 74");
  child.term.send("\x03");  // Ctrl+C is a key, not a signal
  EXPECT_EQ(child.reports.next(), "key 2e 03");
  child.term.send("\x1b[B");
  EXPECT_EQ(child.reports.next(), "key 50 00");

  // A lone ESC is Esc once the decoder's wait is over, with no further input.
  const auto sent = Clock::now();
  child.term.send("\x1b");
  EXPECT_EQ(child.reports.next(), "key 01 1b");
  const auto waited = Clock::now() - sent;
  // The decoder's clock counts whole milliseconds: the wait may end up to 1 ms early.
  EXPECT_GE(waited, terminal::KeyDecoder::kEscWait - 1ms);
  EXPECT_LT(waited, 1s);

  ASSERT_EQ(child.reports.next(), "finished");
  EXPECT_TRUE(child.cooked());
  // The terminal is handed back as it was, bracketed paste off, with the cursor at the
  // start of the bottom row, the status row, where the shell's prompt goes.
  const std::string leave =
      std::string(terminal::kLeaveSequence) + std::string(terminal::kInputModesOff) + "\x1b[25;1H";
  ASSERT_TRUE(child.term.output_shows(leave));
  const std::string& out = child.term.output();
  EXPECT_EQ(out.substr(out.size() - leave.size()), leave);
  // Bracketed paste went on inside the first frame's update, and the start-up queries
  // right after its end, so that their answers come once the frame is drawn.
  EXPECT_TRUE(out.starts_with("\x1b[?2026h" + std::string(terminal::kInputModesOn)))
      << out.substr(0, 40);
  EXPECT_NE(out.find(std::string(terminal::kSynchronizedUpdateEnd) +
                     std::string(terminal::kStartQueries)),
            std::string::npos);
  child.term.send("\n");
  EXPECT_EQ(child.status(), 0);
}

TEST(TerminalConsole, HangUpEndsTheRun) {
  struct Case {
    const char* what;
    bool ignore_hangup_signal;
    bool (*check)(int status);
  };
  const Case cases[] = {
      // The kernel's SIGHUP restores the terminal and ends the process by that signal.
      {"SIGHUP", false, [](int s) { return WIFSIGNALED(s) && WTERMSIG(s) == SIGHUP; }},
      // Without it (nohup), reading fails and read_key throws InputClosed.
      {"nohup", true, [](int s) { return WIFEXITED(s) && WEXITSTATUS(s) == 7; }},
  };
  for (const Case& c : cases) {
    ConsoleChild child(false, [&c] {
      if (c.ignore_hangup_signal) signal(SIGHUP, SIG_IGN);
    });
    ASSERT_TRUE(child.term.output_shows("\x1b[?2026l")) << c.what;
    child.term.close_master();
    const auto status = child.status();
    ASSERT_TRUE(status) << c.what << ": still running after the hang-up";
    EXPECT_TRUE(c.check(*status)) << c.what << ": status " << *status;
  }
}

TEST(TerminalConsole, SignalsFromOutsideRestoreTheTerminal) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    ConsoleChild child;
    ASSERT_TRUE(child.term.output_shows("\x1b[?2026l"));
    ASSERT_TRUE(child.raw());
    child.term.signal(sig);
    ASSERT_TRUE(child.term.output_shows(terminal::kAbortSequence)) << strsignal(sig);
    const auto status = child.status();
    ASSERT_TRUE(status) << strsignal(sig);
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == sig) << strsignal(sig);
    EXPECT_TRUE(child.cooked()) << strsignal(sig);
  }
}

TEST(TerminalConsole, StopAndContinue) {
  // Under a shell the job stops with the terminal handed back; in an orphaned process
  // group (started straight from a terminal or tmux) the stop is dropped, and the
  // console must still take raw mode back.
  for (const bool job_control : {true, false}) {
    ConsoleChild child(job_control);
    ASSERT_TRUE(child.term.output_shows("\x1b[?2026l"));
    const std::size_t first = child.term.output().size();
    child.term.signal(SIGTSTP);
    ASSERT_TRUE(child.term.output_shows(terminal::kAbortSequence, first)) << job_control;
    if (job_control) {
      ASSERT_TRUE(child.term.wait_stopped()) << "state " << child.term.state();
      EXPECT_TRUE(child.cooked());
      child.term.signal(SIGCONT);
    }
    // Everything is painted again, in raw mode.
    ASSERT_TRUE(child.term.output_shows("\x1b[97;44mAAA", first)) << job_control;
    EXPECT_TRUE(child.raw()) << job_control;
    child.term.send("t");
    EXPECT_EQ(child.reports.next(), "key 14 74") << job_control;
  }
}

// Every stop is caught, not only the first: the handler is put back after each.
TEST(TerminalConsole, EveryStopHandsTheTerminalBack) {
  ConsoleChild child(true);
  ASSERT_TRUE(child.term.output_shows("\x1b[?2026l"));
  for (int stop = 1; stop <= 3; ++stop) {
    const std::size_t from = child.term.output().size();
    child.term.signal(SIGTSTP);
    ASSERT_TRUE(child.term.output_shows(terminal::kAbortSequence, from)) << "stop " << stop;
    ASSERT_TRUE(child.term.wait_stopped()) << "stop " << stop;
    EXPECT_TRUE(child.cooked()) << "stop " << stop;
    child.term.signal(SIGCONT);
    ASSERT_TRUE(child.term.output_shows("\x1b[97;44mAAA", from)) << "stop " << stop;
    EXPECT_TRUE(child.raw()) << "stop " << stop;
  }
  child.term.send("t");
  EXPECT_EQ(child.reports.next(), "key 14 74");
}

// A signal ignored when the console starts (nohup's SIGHUP, a background job's SIGINT)
// stays ignored: it neither hands the terminal back nor ends the run.
TEST(TerminalConsole, SignalsIgnoredAtStartStayIgnored) {
  ConsoleChild child(false, [] {
    signal(SIGHUP, SIG_IGN);
    signal(SIGINT, SIG_IGN);
  });
  ASSERT_TRUE(child.term.output_shows("\x1b[?2026l"));
  const std::size_t from = child.term.output().size();
  child.term.signal(SIGHUP);
  child.term.signal(SIGINT);
  child.term.send("t");  // read after both signals: a key the console still reads raw
  EXPECT_EQ(child.reports.next(), "key 14 74");
  ASSERT_TRUE(child.term.sync());
  EXPECT_EQ(child.term.output().find(terminal::kAbortSequence, from), std::string::npos);
  EXPECT_TRUE(child.raw());
  EXPECT_TRUE(child.term.running());
}

// The heap this process uses now, in bytes: what the allocator hands out, without the
// address sanitizer's quarantine of freed blocks.
std::size_t heap_in_use() {
#if defined(__SANITIZE_ADDRESS__)
  return __sanitizer_get_current_allocated_bytes();
#else
  return mallinfo2().uordblks;
#endif
}

// Reports its heap after the first key, then counts Downs until Esc, and reports the
// count, the other keys in their order and the most heap it used meanwhile.
int flood_body(int report) {
  terminal::TerminalConsole con(STDIN_FILENO, STDOUT_FILENO, {});
  try {
    con.read_key();
    const std::size_t idle = heap_in_use();
    std::size_t most = idle;
    long downs = 0;
    std::string others;
    for (console::Key k = con.read_key(); k != console::kEscKey; k = con.read_key()) {
      if (k == console::kDownKey) {
        if (++downs % 1024 == 0) most = std::max(most, heap_in_use());
      } else {
        others += static_cast<char>(k.ch);
      }
    }
    say(report, std::to_string(downs) + " " + others);
    say(report, std::to_string((most - idle) / 1024));
  } catch (const console::InputClosed&) {
    return 7;
  }
  return 0;
}

// Input that comes faster than keys are taken stays in the terminal's buffer once the
// console holds a bounded amount: memory stays flat and no key is lost or reordered.
TEST(TerminalConsole, AFloodOfInputKeepsMemoryFlat) {
  Reports reports;
  pty::Launch how;
  how.body = [report = reports.fd()] { return flood_body(report); };
  pty::PtyRun term(how);
  ASSERT_TRUE(term.wait_first_frame());  // raw mode: nothing is cut at a cooked line's end
  term.send("x");
  constexpr long kWrites = 256;  // of 4096 Downs: 3 MB
  std::string down;
  for (int i = 0; i < 4096; ++i) down += "\x1b[B";
  for (long i = 0; i < kWrites; ++i) term.send(down);
  term.send("ab1\x1b[27u");
  EXPECT_EQ(reports.next(), std::to_string(kWrites * 4096) + " ab1");
  const auto grown = reports.next();
  ASSERT_TRUE(grown);
  // Unbounded, the keys alone would take 2 MB.
  EXPECT_LT(std::stol(*grown), 1024) << "the heap grew by " << *grown << " kB";
}

// Reads one key, then waits until the next keys are there and works on the first for
// longer than the console's look ahead before it draws and asks for them: they are typed
// ahead, and each one read draws a letter. Once they are read it waits for a byte on `go`
// before it asks for the next key.
int typed_ahead_body(int report, int go) {
  terminal::Capabilities caps;
  caps.synchronized_output = true;  // each frame's closing sequence marks it
  terminal::TerminalConsole con(STDIN_FILENO, STDOUT_FILENO, {terminal::GlyphMode::kUtf8, caps});
  con.write_char('A', 0x1F, 1);
  try {
    con.read_key();
    say(report, "first");
    // All three keys' bytes waiting: from here on, nothing may be drawn until they are read.
    for (int waited = 0, n = 0; ioctl(STDIN_FILENO, FIONREAD, &n) == 0 && n < 3; ++waited) {
      if (waited == 3000) return 1;
      usleep(1000);
    }
    std::this_thread::sleep_for(terminal::TerminalConsole::kTypeAheadLook + 1ms);
    // Each key changes four rows: a frame that can tear, which its synchronized update marks.
    for (const char letter : {'B', 'C', 'D'}) {
      const int column = con.get_cursor().column;
      for (int row = 0; row < 4; ++row) {
        con.set_cursor({row, column});
        con.write_char(letter, 0x1F, 1);
      }
      con.set_cursor({0, column + 1});
      con.read_key();
    }
    say(report, "read ahead");
    char c;
    if (read(go, &c, 1) != 1) return 1;
    con.read_key();
  } catch (const console::InputClosed&) {
    return 7;
  }
  return 0;
}

// Keys typed ahead are all read before the screen is drawn: one frame for all of them,
// however they came in (one key, then two in one write).
TEST(TerminalConsole, TypedAheadKeysGiveOneFrame) {
  Reports reports;
  int go[2];
  ASSERT_EQ(pipe2(go, O_CLOEXEC), 0);
  pty::Launch how;
  how.body = [report = reports.fd(), go = go[0]] { return typed_ahead_body(report, go); };
  pty::PtyRun term(how);
  ASSERT_TRUE(term.output_shows("\x1b[?2026l"));
  term.send("x");
  ASSERT_EQ(reports.next(), "first");
  const std::size_t mark = term.output().size();
  term.send("y");
  term.send("zw");
  ASSERT_EQ(reports.next(), "read ahead");
  ASSERT_TRUE(term.sync());
  EXPECT_EQ(term.output().substr(mark), "") << "drawn while keys were waiting";
  ASSERT_EQ(write(go[1], "g", 1), 1);
  close(go[0]);
  close(go[1]);
  ASSERT_TRUE(
      term.pump_until([&term] { return term.screen().row_text(0).starts_with("BCD "); }, 3000ms));
  ASSERT_TRUE(term.sync());
  // One frame: the three letters in one run, not one frame per letter.
  const std::string frames = term.output().substr(mark);
  EXPECT_NE(frames.find("BCD"), std::string::npos) << frames;
}

// For each key until Esc, fills the screen with other letters and draws how many keys it
// has read on the bottom row: a frame of some 2000 bytes a key.
int counter_body() {
  terminal::TerminalConsole con(STDIN_FILENO, STDOUT_FILENO, {});
  try {
    for (int keys = 0; con.read_key() != console::kEscKey;) {
      ++keys;
      unsigned seed = static_cast<unsigned>(keys);
      for (int r = 0; r < 24; ++r)
        for (int c = 0; c < 80; ++c) {
          seed = seed * 1103515245u + 12345u;  // letters no frame can shorten
          con.set_cursor({r, c});
          con.write_char(static_cast<std::uint8_t>('a' + (seed >> 16) % 26), 0x07, 1);
        }
      con.set_cursor({24, 0});
      con.write_string(std::to_string(keys));
    }
  } catch (const console::InputClosed&) {
    return 7;
  }
  return 0;
}

// The write system calls a process has made.
long write_calls(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  for (std::string line; std::getline(io, line);)
    if (line.starts_with("syscw:")) return std::stol(line.substr(6));
  return -1;
}

// A slow link: the first frame takes 300 ms to be answered, and then the terminal reads
// nothing while keys come 5 ms apart. The console asks the terminal (CSI 5 n) once frames
// come faster than that link carries them, and makes no frame until it answers: the keys
// are still read and run, and the frame after the answer shows the screen as it is then.
TEST(TerminalConsole, FramesWaitForASlowTerminalToAnswer) {
  pty::Launch how;
  how.body = [] { return counter_body(); };
  pty::PtyRun term(how);
  std::this_thread::sleep_for(300ms);  // the link's slowness, not a synchronisation
  ASSERT_TRUE(term.wait_first_frame());
  const long before = write_calls(term.pid());
  for (int i = 0; i < 30; ++i) {
    term.send("x");  // typed 5 ms apart, each key read on its own; nothing read back
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_TRUE(
      term.pump_until([&term] { return term.screen().row_text(24).starts_with("30 "); }, 3000ms))
      << term.screen().text();
  ASSERT_TRUE(term.settle());
  EXPECT_NE(term.output().find(terminal::kQueryStatus), std::string::npos);
  // The first keys' frames, the one with the question, the one after the answer: not one
  // frame per key.
  EXPECT_LE(write_calls(term.pid()) - before, 4);
}

TEST(TerminalConsole, ResizeRepaintsForTheNewSize) {
  ConsoleChild child;
  ASSERT_TRUE(child.term.output_shows("\x1b[?2026l"));
  std::size_t from = child.term.output().size();
  child.term.resize(25, 70);
  EXPECT_TRUE(child.term.output_shows("Please enlarge the window", from));
  from = child.term.output().size();
  child.term.resize(24, 80);
  // The credit row is hidden: screen row 3 is the terminal's row 3 (1-based).
  EXPECT_TRUE(child.term.pump_until(
      [&child] { return child.term.screen().row_text(2).starts_with("  AAA "); }, 3000ms))
      << child.term.screen().text();
}

}  // namespace
