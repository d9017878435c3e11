// Input a user meets in a real terminal: slow links, a busy viewer, pastes, a small window, the
// way back to the shell and signals while the terminal reads nothing.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <sys/wait.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "console/pc_keys.h"
#include "e2e/dual_run.h"
#include "support/temp_dir.h"
#include "terminal/terminal_console.h"

namespace e2e {

using testing_support::TempDir;
namespace {

namespace k = testing_support::keys;
using Clock = std::chrono::steady_clock;
using Keys = std::vector<console::Key>;

template <typename T>
std::vector<T> operator+(std::vector<T> a, const std::vector<T>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The keys a paste gives: each character typed, with no key of its own.
Keys pasted(std::string_view text) {
  Keys out;
  for (const char c : text) out.push_back({console::Scan::kNone, static_cast<std::uint8_t>(c)});
  return out;
}

bool empty_dir(const TempDir& dir) { return std::filesystem::is_empty(dir.path()); }

// An arrow key whose bytes come 60 ms apart, as over a slow link, is the arrow, not a lone
// Esc that quits. The gaps stay well inside the 100 ms wait: a gap close to it would test the
// machine's scheduling under load, not the wait.
TEST(SlowLinkTest, AKeySplitByDelaysIsStillThatKey) {
  for (const int gap : {30, 60}) {
    SCOPED_TRACE(std::to_string(gap) + " ms apart");
    DualRun run(catalog(), pty::launch(catalog().path, false), {},
                {raw("Down in three", {"\x1b", "[", "B"}, {k::kDown}, pty::Millis(gap)),
                 raw("PgDn in two", {"\x1b", "[6~"}, {k::kPgDn}, pty::Millis(gap)),
                 raw("Esc", {"\x1b"}, {k::kEsc})});
    EXPECT_TRUE(run.play());
  }
}

// A chunk that ends in an arrow's ESC, behind a thousand Continue presses that keep the
// viewer busy (each searches the whole text for a word that is nowhere): the rest of the
// arrow, queued meanwhile, is read before the ESC is judged.
TEST(BusyViewerTest, QueuedBytesFinishTheKeyBeforeTheEscWait) {
  const Keys find = Keys{k::typed('f')} + k::text("zqxj") + Keys{k::kEnter};
  const Keys presses(1000, k::typed('C'));
  DualRun run(catalog(), pty::launch(catalog().path, false), {},
              steps_for(find) + std::vector<Step>{raw("1000 C and Down's ESC, then [B",
                                                      {std::string(1000, 'C') + "\x1b", "[B"},
                                                      presses + Keys{k::kDown}, pty::Millis(1)),
                                                  raw("Esc", {"\x1b"}, {k::kEsc})});
  EXPECT_TRUE(run.play());
}

// Pasted text never acts as keys: a glyph whose code page byte is a control code is a
// character, a bracketed paste is text in a prompt and runs no command outside one.
TEST(PasteTest, PastesAreTextAndRunNoCommand) {
  struct Case {
    const char* what;
    std::vector<Step> steps;
  };
  const Case cases[] = {
      // Without bracketed paste, as before: "←" (0x1B) once cancelled the prompt, and the
      // letters after it ran commands.
      {"glyphs typed into the find prompt",
       {raw("F", {"f"}, {k::typed('f')}),
        raw("arrow ← then text", {"arrow \xe2\x86\x90 then text"},
            k::text("arrow ") + Keys{{console::Scan::kNone, 0x1b}} + k::text(" then text")),
        raw("Enter", {"\r"}, {k::kEnter}), raw("Esc", {"\x1b"}, {k::kEsc})}},
      {"a bracketed paste with a line break into the find prompt",
       {raw("F", {"f"}, {k::typed('f')}),
        raw("paste", {"\x1b[200~arrow \xe2\x86\x90 then text\r\n\x1b[201~"},
            pasted("arrow ") + Keys{{console::Scan::kNone, 0x1b}} + pasted(" then text")),
        raw("Esc", {"\x1b"}, {k::kEsc}), raw("Esc", {"\x1b"}, {k::kEsc})}},
      {"a bracketed paste at the viewer",
       {raw("paste", {"\x1b[200~tpasted-name\r\x1b[201~"}, pasted("tpasted-name")),
        raw("Down", {"\x1b[B"}, {k::kDown}), raw("Esc", {"\x1b"}, {k::kEsc})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const TempDir cwd;
    pty::Launch how = pty::launch(purchase().path, false);
    how.cwd = cwd.path().string();
    DualRun run(purchase(), how, {}, c.steps);
    EXPECT_TRUE(run.play());
    EXPECT_TRUE(empty_dir(cwd)) << "a file was printed";
  }
}

// The program's output from `from` on holds each of `parts`, in this order.
::testing::AssertionResult shows_in_order(const std::string& out, std::size_t from,
                                          const std::vector<std::string_view>& parts) {
  for (const std::string_view p : parts) {
    const std::size_t at = out.find(p, from);
    if (at == std::string::npos)
      return ::testing::AssertionFailure() << "no " << ::testing::PrintToString(std::string(p));
    from = at + p.size();
  }
  return ::testing::AssertionSuccess();
}

// Bracketed paste is off while the job is stopped and on again when it goes on; so is the
// keyboard protocol once the terminal has said it speaks it.
TEST(InputModesTest, OffWhileStoppedAndAtTheEnd) {
  pty::Launch how = pty::launch(catalog().path, false);
  how.job_control = true;
  pty::PtyRun term(how);
  ASSERT_TRUE(term.wait_first_frame());
  ASSERT_TRUE(shows_in_order(term.output(), 0, {terminal::kInputModesOn, terminal::kStartQueries}));
  term.send("\x1b[?0u");  // the terminal's answer: it speaks the keyboard protocol
  ASSERT_TRUE(term.output_shows(terminal::kKeyboardPush));

  std::size_t from = term.output().size();
  term.signal(SIGTSTP);
  ASSERT_TRUE(term.wait_stopped());
  EXPECT_TRUE(
      shows_in_order(term.output(), from, {terminal::kKeyboardPop, terminal::kInputModesOff}));
  from = term.output().size();
  term.signal(SIGCONT);
  ASSERT_TRUE(term.settle());
  EXPECT_TRUE(
      shows_in_order(term.output(), from, {terminal::kInputModesOn, terminal::kKeyboardPush}));

  // The protocol's Esc is a sequence of its own: the viewer quits on it, and pops the flag.
  from = term.output().size();
  term.send("\x1b[27u");
  const auto exit = term.wait_exit(pty::Millis(2000));
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(WIFEXITED(exit->status) && WEXITSTATUS(exit->status) == 0) << exit->describe();
  EXPECT_TRUE(
      shows_in_order(term.output(), from, {terminal::kKeyboardPop, terminal::kInputModesOff}));
}

// After Esc the shell's prompt stands on the cleared status row, below the whole document,
// with nothing of the document beside it.
TEST(ExitLineTest, TheShellPromptStandsBelowTheDocument) {
  struct Size {
    int rows;
    int status_row;  // the terminal row of the screen's status row
  };
  for (const Size size : {Size{25, 24}, Size{24, 23}, Size{30, 24}}) {
    SCOPED_TRACE(std::to_string(size.rows) + " rows");
    pty::Launch how = pty::launch(catalog().path, false);
    how.rows = size.rows;
    pty::PtyRun term(how);
    ASSERT_TRUE(term.wait_first_frame());
    const std::string last_document_row = term.screen().row_text(size.status_row - 1);
    term.send("\x1b");
    ASSERT_TRUE(term.wait_exit(pty::Millis(2000)).has_value());
    ASSERT_TRUE(term.sync());
    EXPECT_EQ(term.screen().cursor(), (console::Position{size.status_row, 0}));
    term.emulator().feed("$ echo rc=$?");  // the shell prints its prompt where the cursor is
    EXPECT_EQ(term.screen().row_text(size.status_row).find_last_not_of(' '), 11u)
        << term.screen().row_text(size.status_row);
    EXPECT_EQ(term.screen().row_text(size.status_row - 1), last_document_row);
  }
}

// A window too small for the screen takes no blind commands: PgDn, then T and a name with
// Enter, print nothing and move nothing. Esc still quits, and leaves the shell a clean line.
TEST(SmallWindowInputTest, KeysButEscAreDroppedAndEscEndsOnACleanLine) {
  const TempDir cwd;
  pty::Launch how = pty::launch(catalog().path, false);
  how.rows = 20;
  how.columns = 70;
  how.cwd = cwd.path().string();
  pty::PtyRun term(how);
  ASSERT_TRUE(term.wait_first_frame());
  ASSERT_NE(term.screen().text().find("80 x 24"), std::string::npos) << term.screen().text();
  term.send("\x1b[6~");
  term.send("t");
  term.send("name\r");
  ASSERT_TRUE(term.settle());
  EXPECT_TRUE(empty_dir(cwd)) << "a file was printed";
  term.send("\x1b");
  const auto exit = term.wait_exit(pty::Millis(2000));
  ASSERT_TRUE(exit.has_value());
  EXPECT_TRUE(WIFEXITED(exit->status) && WEXITSTATUS(exit->status) == 0) << exit->describe();
  ASSERT_TRUE(term.sync());
  const console::Position at = term.screen().cursor();
  EXPECT_EQ(at.column, 0);
  EXPECT_EQ(term.screen().row_text(at.row).find_first_not_of(' '), std::string::npos)
      << "the prompt's line holds: " << term.screen().row_text(at.row);
  EXPECT_NE(term.screen().text().find("80 x 24"), std::string::npos) << "the notice is gone";
}

// The system call a process is blocked in, from /proc; -1 when it is running or gone.
long blocked_in(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
  long number = -1;
  in >> number;
  return in ? number : -1;
}

// A terminal that has stopped reading (a stalled link) must not keep the program from
// ending: it is blocked writing a frame when the signal comes.
TEST(StalledTerminalTest, SignalsStillEndTheProgramWithinASecond) {
  for (const int sig : {SIGTERM, SIGHUP, SIGINT}) {
    SCOPED_TRACE(strsignal(sig));
    pty::PtyRun term(pty::launch(catalog().path, false));
    ASSERT_TRUE(term.wait_first_frame());
    // Page down and up, one key at a time, reading none of the frames, until the program
    // blocks in write() with the terminal's buffer full.
    const auto give_up = Clock::now() + std::chrono::seconds(5);
    while (blocked_in(term.pid()) != SYS_write && Clock::now() < give_up) {
      term.send("\x1b[6~");
      std::this_thread::sleep_for(pty::Millis(2));
      term.send("\x1b[5~");
      std::this_thread::sleep_for(pty::Millis(2));
    }
    ASSERT_EQ(blocked_in(term.pid()), SYS_write) << "the output never stalled";
    const auto sent = Clock::now();
    term.signal(sig);
    // Only /proc is watched meanwhile: reading the output would let the write go on.
    while (term.state() != 'Z' && Clock::now() - sent < std::chrono::seconds(1))
      std::this_thread::sleep_for(pty::Millis(5));
    EXPECT_EQ(term.state(), 'Z') << "still running a second after the signal";
    const auto exit = term.wait_exit(pty::Millis(2000));
    ASSERT_TRUE(exit.has_value());
    EXPECT_TRUE(WIFSIGNALED(exit->status) && WTERMSIG(exit->status) == sig) << exit->describe();
    // The terminal's modes came back all the same.
    EXPECT_NE(term.slave_modes().c_lflag & ECHO, 0u);
  }
}

}  // namespace
}  // namespace e2e
