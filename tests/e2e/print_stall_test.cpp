// Printing to a device that takes nothing: Esc gives the print up at once, and keys typed meanwhile
// keep their turn.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "pty/pty_session.h"
#include "support/temp_dir.h"

namespace e2e {

using testing_support::TempDir;
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// The printer is a FIFO whose reader takes nothing; its buffer is made smaller than the
// order form, so the print stalls with part of the text written.
TEST(PrintStallTest, EscGivesUpAStalledPrintAndKeysTypedMeanwhileKeepTheirTurn) {
  const TempDir cwd;
  const std::string fifo = (cwd.path() / "printer").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0666), 0);
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  const int capacity = fcntl(reader, F_SETPIPE_SZ, 4096);
  ASSERT_GT(capacity, 0);
  const auto waiting_bytes = [reader] {
    int n = 0;
    ioctl(reader, FIONREAD, &n);
    return n;
  };

  pty::Launch how = pty::launch(PURCHASE_PATH, false);
  how.cwd = cwd.path().string();
  pty::PtySession session(how);
  ASSERT_TRUE(session.wait_first_frame());
  const std::string before = session.screen().text();
  const std::string second_row = session.screen().row_text(2);

  session.send("t");
  ASSERT_TRUE(session.settle());
  session.send("printer\r");
  ASSERT_TRUE(session.pump_until([&] { return waiting_bytes() >= capacity; }, 5000ms))
      << "the print did not fill the FIFO";
  session.send("\x1b[B");  // Down, while the print waits
  std::this_thread::sleep_for(100ms);
  const Clock::time_point esc_sent = Clock::now();
  session.send("\x1b");
  // Far sooner than the 5 s after which a stalled write is given up anyway.
  ASSERT_TRUE(
      session.pump_until([&] { return session.screen().row_text(1) == second_row; }, 4000ms))
      << "the Down typed during the print was not run after it:\n"
      << session.screen().text();
  EXPECT_LT(Clock::now() - esc_sent, 2s);
  ASSERT_TRUE(session.settle());
  EXPECT_TRUE(session.running()) << "the Esc that gave up the print also quit the viewer";
  EXPECT_EQ(waiting_bytes(), capacity) << "more of the text was written after the Esc";

  session.send("\x1b[A");  // Up: the view before the print, drawn as it was
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(session.screen().text(), before);
  ::close(reader);
}

}  // namespace
}  // namespace e2e
