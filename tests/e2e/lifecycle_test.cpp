// The program's life on its terminal: signals hand the terminal back, a hang-up ends it, idling
// costs nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>

#include "document/image.h"
#include "e2e/dual_run.h"
#include "pty/terminal_modes.h"

namespace e2e {
namespace {

using std::chrono::microseconds;
using Clock = std::chrono::steady_clock;

::testing::AssertionResult same_modes(const termios& want, const termios& got) {
  if (pty::same_modes(want, got)) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << std::hex << "iflag " << got.c_iflag << " (want " << want.c_iflag << "), oflag "
         << got.c_oflag << " (" << want.c_oflag << "), lflag " << got.c_lflag << " ("
         << want.c_lflag << "), cflag " << got.c_cflag << " (" << want.c_cflag << ")";
}

// Writes two letters from the last column straight into the emulator: with autowrap the
// second lands on the next row. Says whether it wrapped and in which colours.
struct Probe {
  bool wrapped;
  pty::TermCell first;
};
Probe probe(pty::Emulator& e, int row) {
  e.feed("\x1b[" + std::to_string(row + 1) + ";80HAB");
  return {e.cell(row + 1, 0).glyph == U'B', e.cell(row, 79)};
}

// Whether a scroll region is left on the terminal: LF on its bottom row scrolls the whole
// screen only when none is (below a region's bottom margin it does nothing).
bool region_left(pty::Emulator& e) {
  const std::string second = e.row_text(1);
  e.feed("\x1b[" + std::to_string(e.rows()) + ";1H\n");
  return e.row_text(0) != second;
}

struct SignalCase {
  int sig;
  const char* name;
};

class SignalTest : public ::testing::TestWithParam<SignalCase> {};

TEST_P(SignalTest, HandsTheTerminalBackAsItWas) {
  const termios fresh = pty::fresh_pty_modes();
  pty::Launch how = pty::launch(catalog().path, false);
  how.shown_before = "\x1b[?25l";  // a cursor some earlier program left hidden
  pty::PtyRun term(how);
  ASSERT_TRUE(term.wait_first_frame());
  term.send("\x1b[B");  // a one-line scroll sets a scroll region
  ASSERT_TRUE(term.settle());
  term.send("f12");  // inside a prompt, mid-edit
  ASSERT_TRUE(term.settle());
  const termios raw = term.slave_modes();
  EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u) << "not in raw mode while running";
  EXPECT_FALSE(probe(term.emulator(), 10).wrapped) << "autowrap is on while running";

  term.signal(GetParam().sig);
  const auto exit = term.wait_exit(pty::Millis(2000));
  ASSERT_TRUE(exit.has_value()) << GetParam().name << " did not end the program";
  EXPECT_TRUE(same_modes(fresh, term.slave_modes()));
  EXPECT_TRUE(term.screen().cursor_visible()) << "the shell gets no cursor";
  const Probe after = probe(term.emulator(), 12);
  EXPECT_TRUE(after.wrapped) << "autowrap left off";
  EXPECT_EQ(after.first, (pty::TermCell{U'A', {}, {}}))
      << "colours not reset: " << describe(after.first);
  EXPECT_FALSE(region_left(term.emulator())) << "scroll region left set";
}

INSTANTIATE_TEST_SUITE_P(
    Signals, SignalTest,
    ::testing::Values(SignalCase{SIGTERM, "SIGTERM"}, SignalCase{SIGHUP, "SIGHUP"},
                      SignalCase{SIGINT, "SIGINT"}, SignalCase{SIGQUIT, "SIGQUIT"},
                      SignalCase{SIGSEGV, "SIGSEGV"}, SignalCase{SIGABRT, "SIGABRT"}),
    [](const auto& info) { return std::string(info.param.name); });

namespace k = testing_support::keys;

// A stop from outside hands the terminal back to the shell; continuing takes raw mode back
// and repaints all of it, whatever the shell wrote meanwhile.
TEST(JobControlTest, StopRestoresTheTerminalAndContinueRepaintsIt) {
  const termios fresh = pty::fresh_pty_modes();
  pty::Launch how = pty::launch(catalog().path, false);
  how.job_control = true;
  DualRun run(catalog(), how, {}, steps_for({k::kDown, k::kPgDn, k::kDown, k::kEsc}));
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.next());
  ASSERT_TRUE(run.next());
  pty::PtyRun& term = run.terminal();
  term.signal(SIGTSTP);
  // Stopped, and everything it wrote before the stop read by the emulator.
  ASSERT_TRUE(term.wait_stopped()) << "not stopped; state " << term.state();
  EXPECT_TRUE(same_modes(fresh, term.slave_modes()));
  EXPECT_TRUE(probe(term.emulator(), 5).wrapped) << "autowrap left off while stopped";
  EXPECT_FALSE(region_left(term.emulator())) << "scroll region left set while stopped";
  term.emulator().feed("\x1b[2J\x1b[H$ jobs\r\n[1]+  Stopped  catalog\r\n$ fg\r\n");
  term.signal(SIGCONT);
  ASSERT_TRUE(term.settle());
  EXPECT_EQ(term.slave_modes().c_lflag & (ICANON | ECHO | ISIG), 0u) << "raw mode not taken back";
  EXPECT_TRUE(run.compare("SIGCONT"));
  EXPECT_TRUE(run.next());
  EXPECT_TRUE(run.next());  // Esc: ends with status 0, through the shell
  const auto exit = term.wait_exit(pty::Millis(2000));
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(WIFEXITED(exit->status) && WEXITSTATUS(exit->status) == 0) << exit->describe();
  EXPECT_FALSE(region_left(term.emulator())) << "scroll region left set at exit";
}

// Started straight on the terminal (as tmux or a terminal window does) the program leads
// an orphaned group and the kernel drops the stop: it must carry on, screen repainted.
TEST(JobControlTest, StopThatTheKernelDropsLeavesTheViewerRunning) {
  DualRun run(catalog(), pty::launch(catalog().path, false), {}, steps_for({k::kDown, k::kDown}));
  ASSERT_TRUE(run.start());
  ASSERT_TRUE(run.next());
  pty::PtyRun& term = run.terminal();
  term.emulator().feed("\x1b[2J");
  term.signal(SIGTSTP);
  ASSERT_TRUE(term.settle());
  ASSERT_TRUE(term.running());
  EXPECT_EQ(term.slave_modes().c_lflag & (ICANON | ECHO | ISIG), 0u);
  EXPECT_TRUE(run.compare("SIGTSTP"));
  EXPECT_TRUE(run.next());
}

// Standard input from elsewhere (catalog < /dev/null) and standard output on the terminal:
// the keys come from the controlling terminal, /dev/tty, and the run is as usual.
TEST(KeysFromTheTerminalTest, StandardInputElsewhereReadsTheControllingTerminal) {
  pty::Launch how = pty::launch(catalog().path, false);
  how.in_child = [] {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    close(null);
  };
  DualRun run(catalog(), how, {}, steps_for({k::kDown, k::kPgDn, k::f(2), k::kEsc}));
  EXPECT_TRUE(run.play());
}

struct Waiting {
  const char* name;
  const char* keys;  // sent after the first frame, before the program is left alone
};

const Waiting kWaits[] = {{"viewer", "\x1b[B"}, {"prompt", "fab"}, {"print_prompt", "tx"}};

void PrintTo(const Waiting& w, std::ostream* os) { *os << w.name; }

// The catalogue started and brought to the wait a test parameter names, with the CPU
// time it has used so far.
class WaitingTest : public ::testing::TestWithParam<Waiting> {
 protected:
  void SetUp() override {
    ASSERT_TRUE(term.wait_first_frame());
    term.send(GetParam().keys);
    ASSERT_TRUE(term.settle());
    const auto used = pty::cpu_time(term.pid());
    ASSERT_TRUE(used.has_value());
    before = *used;
  }
  pty::PtyRun term{pty::launch(catalog().path, false)};
  std::chrono::microseconds before{};
};

class IdleTest : public WaitingTest {};

// Waiting for a key blocks: a second of idling costs next to no CPU time.
TEST_P(IdleTest, UsesNoCpuWhileWaitingForAKey) {
  term.pump_until([] { return false; }, pty::Millis(1000));
  const auto after = pty::cpu_time(term.pid());
  ASSERT_TRUE(after.has_value());
  EXPECT_LT(*after - before, microseconds(20000));
  EXPECT_TRUE(term.running());
}

class HangUpTest : public WaitingTest {};

// Closing the terminal ends the program within a second, without spinning on the dead
// terminal meanwhile.
TEST_P(HangUpTest, ClosingTheTerminalEndsTheProgram) {
  const auto closed = Clock::now();
  term.close_master();
  const auto exit = term.wait_exit(pty::Millis(1000));
  ASSERT_TRUE(exit.has_value()) << "still running a second after the hang-up";
  EXPECT_LT(Clock::now() - closed, pty::Millis(1000));
  // Whatever it did from the hang-up to its end, including its own exit.
  EXPECT_LT(pty::cpu_time(exit->usage) - before, microseconds(200000));
}

INSTANTIATE_TEST_SUITE_P(Waits, IdleTest, ::testing::ValuesIn(kWaits),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Waits, HangUpTest, ::testing::ValuesIn(kWaits),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- not a terminal ----

enum class Input { kDevNull, kPipe, kTerminalButOutputPiped };

struct Outcome {
  bool ended = false;
  int status = 0;
  std::string out;
  std::string err;
};

std::string drain(int fd) {
  std::string s;
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) s.append(buf, static_cast<std::size_t>(n));
  return s;
}

// Runs the program without a controlling terminal, output and errors to pipes.
Outcome run_without_terminal(Input input) {
  int out[2];
  int err[2];
  int in[2] = {-1, -1};
  int master = -1;
  if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
  if (input == Input::kPipe && pipe2(in, O_CLOEXEC) != 0) return {};
  if (input == Input::kTerminalButOutputPiped) {
    if (openpty(&master, &in[0], nullptr, nullptr, nullptr) != 0) return {};
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(in[0], F_SETFD, FD_CLOEXEC);
  }
  std::string path = catalog().path;
  char* argv[] = {path.data(), nullptr};
  std::string term = "TERM=xterm-256color";
  std::string lang = "LC_ALL=C.UTF-8";
  char* envp[] = {term.data(), lang.data(), nullptr};
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();  // no controlling terminal to fall back on
    const int null = open("/dev/null", O_RDONLY);
    dup2(input == Input::kDevNull ? null : in[0], 0);
    dup2(out[1], 1);
    dup2(err[1], 2);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  close(out[1]);
  close(err[1]);
  if (in[0] >= 0) close(in[0]);
  Outcome o;
  const auto deadline = Clock::now() + pty::Millis(5000);
  int status = 0;
  while (Clock::now() < deadline) {
    if (waitpid(pid, &status, WNOHANG) == pid) {
      o.ended = true;
      o.status = status;
      break;
    }
    std::this_thread::sleep_for(pty::Millis(5));
  }
  if (!o.ended) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
  o.out = drain(out[0]);
  o.err = drain(err[0]);
  close(out[0]);
  close(err[0]);
  if (in[1] >= 0) close(in[1]);
  if (master >= 0) close(master);
  return o;
}

class NotATerminalTest : public ::testing::TestWithParam<Input> {};

// Standard output on a pipe, whatever standard input is and with no controlling terminal to
// fall back on: the document is written as text, one line per document line, and the program
// ends; the terminal's modes are never touched.
TEST_P(NotATerminalTest, WritesTheDocumentAsTextAndEnds) {
  const Outcome o = run_without_terminal(GetParam());
  ASSERT_TRUE(o.ended) << "still running after 5 s";
  EXPECT_TRUE(WIFEXITED(o.status) && WEXITSTATUS(o.status) == 0) << "wait status " << o.status;
  EXPECT_EQ(o.err, "");
  const document::Image image(catalog().image);
  EXPECT_EQ(std::count(o.out.begin(), o.out.end(), '\n'), image.line_count());
  EXPECT_EQ(o.out.find('\x1b'), std::string::npos) << "a terminal sequence in the text";
}

INSTANTIATE_TEST_SUITE_P(Inputs, NotATerminalTest,
                         ::testing::Values(Input::kDevNull, Input::kPipe,
                                           Input::kTerminalButOutputPiped),
                         [](const auto& info) {
                           switch (info.param) {
                             case Input::kDevNull:
                               return std::string("dev_null");
                             case Input::kPipe:
                               return std::string("pipe");
                             case Input::kTerminalButOutputPiped:
                               return std::string("output_piped");
                           }
                           return std::string("?");
                         });

}  // namespace
}  // namespace e2e
