// The terminal console on a real pseudo-terminal: raw mode, keys, the Esc wait, idling, signals and
// hang-ups.
#include "terminal/terminal_console.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>

#include "console/pc_keys.h"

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
  terminal::TerminalConsole con(STDIN_FILENO, STDOUT_FILENO,
                                {terminal::GlyphMode::kUtf8, terminal::ColourMode::kAnsi16});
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

// A child on the slave side of a pseudo-terminal; the test holds the master side.
// With job_control the child acts as a shell: the body runs in a process group of its
// own in the foreground, and the child reports when it stops and exits as it does.
class PtyChild {
 public:
  PtyChild(std::function<int(int)> body, bool job_control = false,
           std::function<void()> before = {}) {
    int fds[2];
    EXPECT_EQ(pipe2(fds, O_CLOEXEC), 0);
    winsize ws{25, 80, 0, 0};
    pid_ = forkpty(&master_, nullptr, nullptr, &ws);
    if (pid_ == 0) {
      close(fds[0]);
      if (before) before();
      if (!job_control) _exit(body(fds[1]));
      const pid_t job = fork();
      if (job == 0) {
        setpgid(0, 0);
        _exit(body(fds[1]));
      }
      setpgid(job, job);
      tcsetpgrp(STDIN_FILENO, job);
      say(fds[1], "job " + std::to_string(job));
      for (;;) {
        int status = 0;
        if (waitpid(job, &status, WUNTRACED) < 0) _exit(99);
        if (WIFSTOPPED(status)) say(fds[1], "stopped");
        if (WIFEXITED(status)) _exit(WEXITSTATUS(status));
        if (WIFSIGNALED(status)) _exit(100 + WTERMSIG(status));
      }
    }
    close(fds[1]);
    report_ = fds[0];
    target_ = pid_;
    if (job_control) {
      const auto line = report();
      if (line && line->rfind("job ", 0) == 0) target_ = std::stoi(line->substr(4));
    }
  }

  ~PtyChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      if (target_ != pid_) kill(target_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    close(report_);
  }

  // Reads the terminal's output until `needle` shows up after `from`, for up to 3 s.
  bool output_shows(std::string_view needle, std::size_t from = 0) {
    const auto end = Clock::now() + 3s;
    while (output_.find(needle, from) == std::string::npos) {
      if (Clock::now() > end || !read_some(end)) return false;
    }
    return true;
  }
  // Everything the terminal has been sent so far that has been read.
  const std::string& output() const { return output_; }

  // The next line the child reported, waiting up to 3 s.
  std::optional<std::string> report() {
    const auto end = Clock::now() + 3s;
    while (reports_.find('\n') == std::string::npos) {
      pollfd p{report_, POLLIN, 0};
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
      if (left.count() <= 0 || poll(&p, 1, int(left.count())) <= 0) return std::nullopt;
      char buf[256];
      const ssize_t n = read(report_, buf, sizeof buf);
      if (n <= 0) return std::nullopt;
      reports_.append(buf, n);
    }
    const std::string line = reports_.substr(0, reports_.find('\n'));
    reports_.erase(0, line.size() + 1);
    return line;
  }

  void send(std::string_view bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
  }
  void resize(int rows, int columns) {
    winsize ws{static_cast<unsigned short>(rows), static_cast<unsigned short>(columns), 0, 0};
    ioctl(master_, TIOCSWINSZ, &ws);
  }
  void hang_up() {
    close(master_);
    master_ = -1;
  }
  void signal(int sig) { kill(target_, sig); }
  pid_t target() const { return target_; }

  termios modes() const {
    termios t{};
    tcgetattr(master_, &t);
    return t;
  }
  bool raw() const {
    const termios t = modes();
    return (t.c_lflag & (ECHO | ICANON | ISIG | IEXTEN)) == 0 && (t.c_iflag & (IXON | ICRNL)) == 0;
  }
  bool cooked() const {
    const termios t = modes();
    return (t.c_lflag & (ECHO | ICANON | ISIG)) == (ECHO | ICANON | ISIG) && (t.c_iflag & IXON);
  }

  // The child's exit status, waiting up to 3 s; nothing if it is still running.
  std::optional<int> status() {
    const auto end = Clock::now() + 3s;
    while (Clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return status;
      }
      if (master_ >= 0)
        read_some(Clock::now() + 20ms);  // keep the pty drained
      else
        usleep(10000);
    }
    return std::nullopt;
  }

 private:
  bool read_some(Clock::time_point end) {
    pollfd p{master_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
    if (poll(&p, 1, std::max<int>(0, int(left.count()))) <= 0) return Clock::now() < end;
    char buf[4096];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;  // EIO: the slave side is closed
    output_.append(buf, n);
    return true;
  }

  pid_t pid_ = -1;
  pid_t target_ = -1;
  int master_ = -1;
  int report_ = -1;
  std::string output_;
  std::string reports_;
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
  PtyChild child(console_body);
  ASSERT_TRUE(child.output_shows("\x1b[?2026l")) << child.output();
  EXPECT_NE(child.output().find("\x1b[?7l"), std::string::npos);
  EXPECT_NE(child.output().find("\x1b[97;44mAAA"), std::string::npos);
  EXPECT_TRUE(child.raw());

  // Waiting for a key uses no CPU.
  const long before = cpu_ticks(child.target());
  usleep(300000);
  EXPECT_LE(cpu_ticks(child.target()) - before, 2);

  child.send("t");
  EXPECT_EQ(child.report(), "key 14 74");
  child.send("\x03");  // Ctrl+C is a key, not a signal
  EXPECT_EQ(child.report(), "key 2e 03");
  child.send("\x1b[B");
  EXPECT_EQ(child.report(), "key 50 00");

  // A lone ESC is Esc once the decoder's wait is over, with no further input.
  const auto sent = Clock::now();
  child.send("\x1b");
  EXPECT_EQ(child.report(), "key 01 1b");
  const auto waited = Clock::now() - sent;
  // The decoder's clock counts whole milliseconds: the wait may end up to 1 ms early.
  EXPECT_GE(waited, terminal::KeyDecoder::kEscWait - 1ms);
  EXPECT_LT(waited, 1s);

  ASSERT_EQ(child.report(), "finished");
  EXPECT_TRUE(child.cooked());
  const std::string& out = child.output();
  child.output_shows(terminal::kLeaveSequence);
  EXPECT_EQ(out.substr(out.size() - terminal::kLeaveSequence.size()), terminal::kLeaveSequence);
  child.send("\n");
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
    PtyChild child(console_body, false, [&c] {
      if (c.ignore_hangup_signal) signal(SIGHUP, SIG_IGN);
    });
    ASSERT_TRUE(child.output_shows("\x1b[?2026l")) << c.what;
    child.hang_up();
    const auto status = child.status();
    ASSERT_TRUE(status) << c.what << ": still running after the hang-up";
    EXPECT_TRUE(c.check(*status)) << c.what << ": status " << *status;
  }
}

TEST(TerminalConsole, SignalsFromOutsideRestoreTheTerminal) {
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    PtyChild child(console_body);
    ASSERT_TRUE(child.output_shows("\x1b[?2026l"));
    ASSERT_TRUE(child.raw());
    child.signal(sig);
    ASSERT_TRUE(child.output_shows(terminal::kAbortSequence)) << strsignal(sig);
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
    PtyChild child(console_body, job_control);
    ASSERT_TRUE(child.output_shows("\x1b[?2026l"));
    const std::size_t first = child.output().size();
    child.signal(SIGTSTP);
    ASSERT_TRUE(child.output_shows(terminal::kAbortSequence, first)) << job_control;
    if (job_control) {
      EXPECT_EQ(child.report(), "stopped");
      EXPECT_TRUE(child.cooked());
      child.signal(SIGCONT);
    }
    // Everything is painted again, in raw mode.
    ASSERT_TRUE(child.output_shows("\x1b[97;44mAAA", first)) << job_control;
    EXPECT_TRUE(child.raw()) << job_control;
    child.send("t");
    EXPECT_EQ(child.report(), "key 14 74") << job_control;
  }
}

TEST(TerminalConsole, ResizeRepaintsForTheNewSize) {
  PtyChild child(console_body);
  ASSERT_TRUE(child.output_shows("\x1b[?2026l"));
  std::size_t from = child.output().size();
  child.resize(25, 70);
  EXPECT_TRUE(child.output_shows("Please enlarge the window", from));
  from = child.output().size();
  child.resize(24, 80);
  ASSERT_TRUE(child.output_shows("\x1b[?2026l", from));
  // The credit row is hidden: screen row 3 is the terminal's row 3 (1-based), reached
  // from the row above by CR LF.
  EXPECT_NE(child.output().find("\r\n  \x1b[97;44mAAA", from), std::string::npos)
      << child.output().substr(from, 200);
}

}  // namespace
