// Window sizes: 24 rows hide the credit row, a small window shows a notice, resizes keep the state.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "e2e/dual_run.h"
#include "support/golden_screen.h"

namespace e2e {
namespace {

namespace k = testing_support::keys;

pty::Launch sized(int rows, int columns) {
  pty::Launch how = pty::launch(catalog().path, false);
  how.rows = rows;
  how.columns = columns;
  return how;
}

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// The window shows the notice asking for 80 x 24 (the smallest it takes), and nothing of the
// viewer.
::testing::AssertionResult shows_notice(const pty::Emulator& e) {
  const std::string text = e.text();
  if (text.find("80 x 24") != std::string::npos && text.find("Esc=Quit") == std::string::npos)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "no size notice; the terminal shows:\n" << text;
}

TEST(TerminalSizeTest, TwentyFourRowsShowScreenRowsOneToTwentyFour) {
  std::vector<Step> steps =
      steps_for({k::kDown, k::kDown, k::kPgDn, k::kUp, k::typed('n'), k::typed('9'), k::kEnter,
                 k::typed('f'), k::typed('e'), k::kEnter, k::kHome});
  DualRun run(catalog(), sized(24, 80), {}, steps);
  ASSERT_TRUE(run.play());
  // Spelled out as well: the status row is on the terminal's last line.
  EXPECT_EQ(run.terminal().screen().row_text(23).substr(0, 9), "Esc=Quit,");
}

// On a larger terminal the screen sits at the top left and the rest stays blank in the
// default colours, through one-line scrolls (whose region spans the full width) as well.
// Nothing of the shell's text shows through, nor the colours it left the pen in.
TEST(TerminalSizeTest, LargerTerminalShowsTheScreenTopLeftAndNothingElse) {
  pty::Launch how = sized(30, 100);
  how.shown_before = "\x1b[1;31;44m";
  for (int i = 0; i < 40; ++i) how.shown_before += "\r\n$ ls -l " + std::string(90, 'x');
  how.shown_before += "\x1b[7;5m";
  DualRun run(catalog(), how, {},
              steps_for({k::kDown, k::kDown, k::kDown, k::kUp, k::kUp, k::kPgDn, k::kDown,
                         k::typed('n'), k::typed('5'), k::kEnter, k::kDown, k::kEsc}));
  EXPECT_TRUE(run.play());
}

// Resizes faster than the program can draw: it ends showing the screen for the last size.
TEST(TerminalSizeTest, BurstOfResizesEndsOnTheLastSize) {
  DualRun run(catalog(), sized(25, 80), {}, steps_for({k::kPgDn, k::typed('n'), k::typed('4')}));
  ASSERT_TRUE(run.start());
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(run.next());
  pty::PtyRun& term = run.terminal();
  const int sizes[][2] = {{30, 100}, {20, 70}, {24, 80}, {40, 120}, {10, 40}, {26, 81}, {25, 80}};
  for (const auto& [rows, columns] : sizes) {
    term.resize(rows, columns);
    std::this_thread::sleep_for(pty::Millis(2));
  }
  ASSERT_TRUE(term.settle());
  EXPECT_TRUE(run.compare("a burst of resizes"));
}

// A resize right behind a lone Esc, inside the wait that tells it from a sequence, must
// not lose it: the program still quits, and its last screen fits the new size.
TEST(TerminalSizeTest, EscJustBeforeAResizeStillQuits) {
  Step esc = steps_for({k::kEsc})[0];
  esc.resize = WindowSize{30, 100};
  DualRun run(catalog(), sized(25, 80), {},
              steps_for({k::kDown, k::typed('n')}) + std::vector<Step>{esc, esc});
  EXPECT_TRUE(run.play());
}

// The emulator's screen as a golden file shows it: glyphs, and colours as the emulator holds
// them.
testing_support::GoldenRows rows_of(const pty::Emulator& e) {
  testing_support::GoldenRows rows(static_cast<std::size_t>(e.rows()));
  for (int r = 0; r < e.rows(); ++r)
    for (int c = 0; c < e.columns(); ++c) {
      const pty::TermCell cell = e.cell(r, c);
      std::string style = "fg " + pty::describe(cell.fg) + ", bg " + pty::describe(cell.bg);
      if (cell.bold) style += ", bold";
      if (cell.blink) style += ", blink";
      if (cell.reverse) style += ", reverse";
      rows[r].push_back({pty::utf8(cell.glyph), style});
    }
  return rows;
}

// The notice a 70 x 20 window shows, as the user sees it in the terminal.
TEST(TerminalSizeTest, SmallWindowNoticeGolden) {
  pty::PtyRun term(sized(20, 70));
  ASSERT_TRUE(term.wait_first_frame());
  const std::string text = testing_support::golden_text(
      "catalog in a 70 x 20 window: the notice", rows_of(term.screen()), term.screen().cursor());
  EXPECT_EQ(testing_support::check_golden(TEST_SOURCE_DIR, "small-window-notice", text), "");
}

struct Small {
  int rows;
  int columns;
};

class SmallWindowTest : public ::testing::TestWithParam<Small> {};

// Keys are dropped while the notice shows (the user cannot see what they would do); the
// full screen comes back with a large enough window, and the notice with a small one again.
TEST_P(SmallWindowTest, ShowsTheNoticeUntilResized) {
  const Small size = GetParam();
  std::vector<Step> steps = {raw("PgDn, dropped", {"\x1b[6~"}, {}),
                             raw("Down, dropped", {"\x1b[B"}, {})};
  for (Step& s : steps) s.compare = false;
  steps.push_back(resize_to(25, 80));
  steps.push_back(steps_for({k::kDown})[0]);
  steps.push_back(resize_to(size.rows, size.columns, false));
  steps.push_back(resize_to(24, 80));
  DualRun run(catalog(), sized(size.rows, size.columns), {}, steps);
  ASSERT_TRUE(run.start(false));
  EXPECT_TRUE(shows_notice(run.terminal().screen()));
  for (int i = 0; i < 2; ++i) ASSERT_TRUE(run.next());
  EXPECT_TRUE(shows_notice(run.terminal().screen()));
  ASSERT_TRUE(run.next());  // 80 x 25
  ASSERT_TRUE(run.next());
  ASSERT_TRUE(run.next());  // small again
  EXPECT_TRUE(shows_notice(run.terminal().screen()));
  ASSERT_TRUE(run.next());  // 80 x 24
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallWindowTest,
                         ::testing::Values(Small{25, 79}, Small{23, 80}, Small{8, 30}),
                         [](const auto& info) {
                           return std::to_string(info.param.columns) + "x" +
                                  std::to_string(info.param.rows);
                         });

struct PromptCase {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const PromptCase& c, std::ostream* os) { *os << c.name; }

class ResizeInPromptTest : public ::testing::TestWithParam<PromptCase> {};

// A resize repaints the prompt with its field and cursor, and the prompt goes on.
TEST_P(ResizeInPromptTest, KeepsThePrompt) {
  DualRun run(catalog(), sized(25, 80), {}, GetParam().steps);
  EXPECT_TRUE(run.play());
}

const PromptCase kPrompts[] = {
    {"go_to_line", steps_for({k::typed('n'), k::typed('1'), k::typed('2')}) +
                       std::vector<Step>{resize_to(30, 100), resize_to(24, 80)} +
                       steps_for({k::kLeft}) +
                       std::vector<Step>{resize_to(20, 60, false), resize_to(25, 80)} +
                       steps_for({k::typed('3'), k::kEnter})},
    {"find", steps_for({k::kPgDn, k::typed('f'), k::typed('e')}) +
                 std::vector<Step>{resize_to(25, 132)} + steps_for({k::typed('a')}) +
                 std::vector<Step>{resize_to(25, 80)} + steps_for({k::kEnter})},
    {"print", steps_for({k::typed('t'), k::typed('a')}) +
                  std::vector<Step>{resize_to(26, 90), resize_to(24, 80)} +
                  steps_for({k::typed('b'), k::kEsc, k::kEsc})},
};

INSTANTIATE_TEST_SUITE_P(Prompts, ResizeInPromptTest, ::testing::ValuesIn(kPrompts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
