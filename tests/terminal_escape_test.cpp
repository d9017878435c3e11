// Esc for a print that stalls, taken from the terminal console's input: the first Esc goes, every
// other key stays queued in order.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/pc_keys.h"
#include "terminal/terminal_console.h"

namespace {

using console::Key;

// A console on the slave side of a fresh pseudo-terminal; the test types on the master.
class OnPty {
 public:
  OnPty() {
    EXPECT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    console_.emplace(slave_, slave_,
                     terminal::TerminalModes{terminal::GlyphMode::kUtf8, terminal::Capabilities{}});
  }
  ~OnPty() {
    console_.reset();
    ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }
  OnPty(const OnPty&) = delete;
  OnPty& operator=(const OnPty&) = delete;

  void type(const std::string& bytes) {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    // The line discipline hands typed bytes on to the slave a moment later; all of them
    // must be there, or a sequence split by that moment could settle as a lone Esc.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    int waiting = 0;
    while (ioctl(slave_, FIONREAD, &waiting) == 0 && waiting < static_cast<int>(bytes.size())) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the typed bytes did not arrive";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  void hang_up() {
    ::close(master_);
    master_ = -1;
  }
  terminal::TerminalConsole& console() { return *console_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::optional<terminal::TerminalConsole> console_;
};

TEST(TerminalEscapeTest, TheFirstEscIsTakenAndTheOtherKeysKeepTheirOrder) {
  const Key a = console::typed_key('a');
  const Key x = console::typed_key('x');
  const Key down = console::kDownKey;
  struct Case {
    const char* typed;
    bool escape;
    std::vector<Key> left;  // what read_key gives afterwards, in order
  };
  const Case cases[] = {
      {"a\x1b[Bx", false, {a, down, x}},
      {"a\x1b[B\x1b", true, {a, down}},  // the lone ESC settles within the short wait
      {"\x1b", true, {}},
      {"x\x1b\x1b", true, {x, console::kEscKey}},  // a second Esc is the viewer's again
      {"\x1b[Ba", false, {down, a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(std::string(c.typed)));
    OnPty pty;
    pty.type(c.typed);
    EXPECT_EQ(pty.console().take_escape(), c.escape);
    for (const Key& want : c.left) EXPECT_EQ(pty.console().read_key(), want);
    EXPECT_FALSE(pty.console().take_escape()) << "keys or an Esc were left behind";
  }
}

// A keyboard that hung up can never say Esc: the wait must not stay on it, and the viewer
// learns of the hang-up at its next key.
TEST(TerminalEscapeTest, AHangUpEndsTheWait) {
  OnPty pty;
  pty.hang_up();
  EXPECT_TRUE(pty.console().take_escape());
  EXPECT_THROW(pty.console().read_key(), console::InputClosed);
}

}  // namespace
