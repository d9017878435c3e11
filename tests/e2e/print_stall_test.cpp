// Printing to a device that takes nothing: Esc gives the print up at once, and keys typed meanwhile
// keep their turn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "pty/pty_run.h"
#include "support/temp_dir.h"
#include "terminal/sequences.h"

namespace e2e {

using testing_support::TempDir;
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The printer: a FIFO whose reader takes nothing, its buffer made smaller than the order
// form, so that a print stalls with part of the text written.
class StalledPrinter {
 public:
  explicit StalledPrinter(const TempDir& dir) {
    const std::string fifo = (dir.path() / "printer").string();
    EXPECT_EQ(mkfifo(fifo.c_str(), 0666), 0);
    reader_ = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    EXPECT_GE(reader_, 0);
    capacity_ = fcntl(reader_, F_SETPIPE_SZ, 4096);
    EXPECT_GT(capacity_, 0);
  }
  ~StalledPrinter() { ::close(reader_); }
  StalledPrinter(const StalledPrinter&) = delete;
  StalledPrinter& operator=(const StalledPrinter&) = delete;

  int waiting_bytes() const {
    int n = 0;
    ioctl(reader_, FIONREAD, &n);
    return n;
  }
  bool full() const { return waiting_bytes() >= capacity_; }
  int capacity() const { return capacity_; }

 private:
  int reader_ = -1;
  int capacity_ = 0;
};

// The order form on a terminal, with its print started to the stalled printer.
struct StalledPrint {
  explicit StalledPrint(bool job_control = false) : printer(cwd), term(how(cwd, job_control)) {
    EXPECT_TRUE(term.wait_first_frame());
    before = term.screen().text();
    second_row = term.screen().row_text(2);
    term.send("t");
    EXPECT_TRUE(term.settle());
    term.send("printer\r");
    EXPECT_TRUE(term.pump_until([this] { return printer.full(); }, 5000ms))
        << "the print did not fill the FIFO";
  }
  static pty::Launch how(const TempDir& cwd, bool job_control) {
    pty::Launch l = pty::launch(PURCHASE_PATH, false);
    l.cwd = cwd.path().string();
    l.job_control = job_control;
    return l;
  }
  // Esc gives the print up far sooner than the 5 s after which a stalled write is given up
  // anyway, brings back the screen from before the print and leaves the viewer running.
  void give_up() {
    const Clock::time_point esc_sent = Clock::now();
    term.send("\x1b");
    EXPECT_TRUE(term.pump_until([this] { return term.screen().text() == before; }, 4000ms))
        << term.screen().text();
    EXPECT_LT(Clock::now() - esc_sent, 2s);
    EXPECT_TRUE(term.settle());
    EXPECT_TRUE(term.running()) << "the Esc that gave up the print also quit the viewer";
  }
  // The Down after the print has scrolled the form by a line.
  bool scrolled_down() {
    return term.pump_until([this] { return term.screen().row_text(1) == second_row; }, 3000ms);
  }
  bool raw() const {
    const termios t = term.slave_modes();
    return (t.c_lflag & (ECHO | ICANON | ISIG)) == 0;
  }

  const TempDir cwd;
  StalledPrinter printer;
  pty::PtyRun term;
  std::string before;  // the screen before the print
  std::string second_row;
};

TEST(PrintStallTest, EscGivesUpAStalledPrintAndKeysTypedMeanwhileKeepTheirTurn) {
  StalledPrint p;
  pty::PtyRun& term = p.term;
  const std::string& before = p.before;
  const int capacity = p.printer.capacity();
  const auto waiting_bytes = [&p] { return p.printer.waiting_bytes(); };
  const std::string& second_row = p.second_row;
  term.send("\x1b[B");  // Down, while the print waits
  // Read by the viewer, by its own count, before the Esc is sent.
  ASSERT_TRUE(term.settle());
  const Clock::time_point esc_sent = Clock::now();
  term.send("\x1b");
  // Far sooner than the 5 s after which a stalled write is given up anyway.
  ASSERT_TRUE(term.pump_until([&] { return term.screen().row_text(1) == second_row; }, 4000ms))
      << "the Down typed during the print was not run after it:\n"
      << term.screen().text();
  EXPECT_LT(Clock::now() - esc_sent, 2s);
  ASSERT_TRUE(term.settle());
  EXPECT_TRUE(term.running()) << "the Esc that gave up the print also quit the viewer";
  EXPECT_EQ(waiting_bytes(), capacity) << "more of the text was written after the Esc";

  term.send("\x1b[A");  // Up: the view before the print, drawn as it was
  ASSERT_TRUE(term.settle());
  EXPECT_EQ(term.screen().text(), before);
}

// The window shrinks and grows back while the print stalls: the terminal dropped rows
// meanwhile, so the screen is painted in full after the print although its size is the same.
TEST(PrintStallTest, AResizeUndoneDuringAStalledPrintStillRepaintsAll) {
  StalledPrint p;
  p.term.resize(12, 80);
  ASSERT_TRUE(p.term.sync());
  p.term.resize(25, 80);
  ASSERT_TRUE(p.term.sync());
  p.give_up();
  p.term.send("\x1b[B");  // and later frames build on a right picture of the terminal
  EXPECT_TRUE(p.scrolled_down()) << p.term.screen().text();
}

// A stop and a continue while the print stalls: raw mode and the input modes are back at
// once, before any key is read, so Esc still gives the print up; and the next stop is
// caught as the first was.
TEST(PrintStallTest, AfterAStopDuringAStalledPrintEscStillGivesItUp) {
  StalledPrint p(true);
  std::size_t from = p.term.output().size();
  p.term.signal(SIGTSTP);
  ASSERT_TRUE(p.term.wait_stopped());
  EXPECT_FALSE(p.raw());
  p.term.signal(SIGCONT);
  ASSERT_TRUE(p.term.pump_until([&p] { return p.raw(); }, 2000ms))
      << "raw mode waits for a key read that the print never makes";
  EXPECT_TRUE(p.term.output_shows(terminal::kInputModesOn, from));
  p.give_up();

  from = p.term.output().size();
  p.term.signal(SIGTSTP);
  ASSERT_TRUE(p.term.wait_stopped()) << "state " << p.term.state();
  EXPECT_TRUE(p.term.output_shows(terminal::kInputModesOff, from));
  p.term.signal(SIGCONT);
  p.term.send("\x1b[B");
  EXPECT_TRUE(p.scrolled_down()) << p.term.screen().text();
}

}  // namespace
}  // namespace e2e
