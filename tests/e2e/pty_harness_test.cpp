// The pty harness itself: output split anywhere reads as written, and a stopped program's last
// bytes reach the emulator before it is probed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "pty/emulator.h"
#include "pty/pty_run.h"

namespace e2e {
namespace {

// Box drawing, accents, a symbol and a character outside the BMP: sequences of 2, 3 and 4
// bytes, each split at every byte as reads of the master may split them.
TEST(EmulatorFeed, OutputSplitAnywhereShowsWhatWasWritten) {
  const std::string text = "\xe2\x94\x80\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80x";
  pty::Emulator whole(1, 20, {});
  whole.feed(text);
  ASSERT_EQ(whole.cell(0, 0).glyph, U'\u2500');
  for (std::size_t cut = 1; cut < text.size(); ++cut) {
    pty::Emulator split(1, 20, {});
    split.feed(std::string_view(text).substr(0, cut));
    split.feed(std::string_view(text).substr(cut));
    EXPECT_EQ(split.row_text(0), whole.row_text(0)) << "split after byte " << cut;
    EXPECT_EQ(split.held_back(), 0u) << "split after byte " << cut;
  }
}

// Holding back is for characters still to be completed: a byte that can never start one,
// or a sequence that the next read breaks off, still shows as the replacement character.
TEST(EmulatorFeed, BrokenSequencesStillShowAsReplacement) {
  struct Case {
    const char* what;
    std::string first;
    std::string second;
  };
  const Case cases[] = {
      {"a lone continuation byte", "a\x80", "b"},
      {"a lead byte then ASCII", "a\xe2", "b"},
      {"a lead byte then ESC", "a\xc4",
       "\x1b[m"
       "b"},
  };
  for (const Case& c : cases) {
    pty::Emulator e(1, 20, {});
    e.feed(c.first);
    e.feed(c.second);
    EXPECT_EQ(e.cell(0, 0).glyph, U'a') << c.what;
    EXPECT_EQ(e.cell(0, 1).glyph, U'\uFFFD') << c.what;
    EXPECT_EQ(e.cell(0, 2).glyph, U'b') << c.what;
  }
}

// A program that writes a lot and stops at once: the moment it shows as stopped, some of
// its output may still be inside the pty. After wait_stopped the emulator has all of it,
// and the harness's own marker is in neither the output nor on the screen.
TEST(PtyRunSync, StoppedProgramsLastBytesAreRead) {
  pty::Launch how;
  how.rows = 25;
  how.columns = 80;
  how.body = [] {
    std::string out;
    // Cooked output: the terminal turns each LF into CR LF.
    for (int i = 0; i < 2000; ++i) out += "\nline " + std::to_string(i);
    out += "\nlast";
    for (std::string_view left = out; !left.empty();) {
      const ssize_t n = write(STDOUT_FILENO, left.data(), left.size());
      if (n <= 0) return 1;
      left.remove_prefix(static_cast<std::size_t>(n));
    }
    raise(SIGSTOP);  // not dropped in an orphaned process group, unlike SIGTSTP
    return 0;
  };
  pty::PtyRun term(how);
  ASSERT_TRUE(term.wait_stopped()) << "state " << term.state();
  EXPECT_TRUE(term.output().ends_with("line 1999\r\nlast")) << term.output().size() << " bytes";
  EXPECT_EQ(term.output().find("\x1b_"), std::string::npos);
  EXPECT_EQ(term.screen().row_text(24).substr(0, 5), "last ");
  EXPECT_EQ(term.screen().row_text(23).substr(0, 10), "line 1999 ");
}

}  // namespace
}  // namespace e2e
