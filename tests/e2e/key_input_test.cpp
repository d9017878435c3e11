// Keys as terminals of several families send them, with modifiers, Alt, a lone Esc and split
// writes.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <vector>

#include "e2e/dual_run.h"

namespace e2e {
namespace {

namespace k = testing_support::keys;
using Keys = std::vector<console::Key>;

// Every key whose bytes differ between the families, in the viewer and in a prompt.
Keys every_family_key() {
  Keys keys = {k::kDown, k::kDown, k::kUp,    k::kPgDn, k::kPgUp,
               k::kEnd,  k::kHome, k::kRight, k::kLeft};
  for (int n = 1; n <= 10; ++n) keys.push_back(k::f(n));
  const Keys prompt = {k::kHome,      k::typed('n'), k::typed('1'), k::kBackspace, k::typed('2'),
                       k::kIns,       k::typed('0'), k::kLeft,      k::kDel,       k::kHome,
                       k::kRight,     k::kEnd,       k::kEnter,     k::typed('f'), k::typed('x'),
                       k::kBackspace, k::kEsc,       k::kEsc};
  keys.insert(keys.end(), prompt.begin(), prompt.end());
  return keys;
}

class FamilyTest : public ::testing::TestWithParam<Family> {};

// The Linux console runs with its own TERM, which also picks its colour mode.
TEST_P(FamilyTest, EveryKeyWorksInTheFamilysEncoding) {
  pty::Launch how = pty::launch(catalog().path, false);
  Expectation expect;
  if (GetParam() == Family::kLinux) {
    how.env = {{"TERM", "linux"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
    expect.palette = Palette::kBoldBright;
  }
  DualRun run(catalog(), how, expect, steps_for(every_family_key(), GetParam()));
  EXPECT_TRUE(run.play());
}

INSTANTIATE_TEST_SUITE_P(Terminals, FamilyTest,
                         ::testing::Values(Family::kXterm, Family::kXtermApplication,
                                           Family::kVt220, Family::kRxvt, Family::kLinux),
                         [](const auto& info) { return std::string(name(info.param)); });

console::Key code(int scan, int ch = 0) {
  return {static_cast<std::uint8_t>(scan), static_cast<std::uint8_t>(ch)};
}

struct Case {
  const char* name;
  std::vector<Step> steps;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class SequenceTest : public ::testing::TestWithParam<Case> {};

TEST_P(SequenceTest, TerminalAndEngineAgree) {
  DualRun run(catalog(), pty::launch(catalog().path, false), {}, GetParam().steps);
  EXPECT_TRUE(run.play());
}

const Case kCases[] = {
    // Modified cursor and function keys have codes of their own and run nothing, except
    // Shift with a cursor key, which the PC reports as the plain key.
    {"modifiers",
     {raw("Down", {"\x1b[B"}, {k::kDown}), raw("Shift+F1", {"\x1b[1;2P"}, {code(0x54)}),
      raw("Ctrl+F5", {"\x1b[15;5~"}, {code(0x62)}), raw("Alt+F10", {"\x1b[21;3~"}, {code(0x71)}),
      raw("Ctrl+Up", {"\x1b[1;5A"}, {code(0x8D)}), raw("Alt+PgDn", {"\x1b[6;3~"}, {code(0xA1)}),
      raw("Shift+F3 rxvt", {"\x1b[25~"}, {code(0x56)}), raw("F11", {"\x1b[23~"}, {code(0x85)}),
      raw("Shift+Down", {"\x1b[1;2B"}, {k::kDown}), raw("Shift+End", {"\x1b[1;2F"}, {k::kEnd}),
      raw("Esc", {"\x1b"}, {k::kEsc})}},
    // ESC before a letter is Alt with it: Alt+T prints, Alt+N goes to a line. Ctrl+T too.
    {"alt_and_ctrl",
     {raw("Alt+T", {"\x1bt"}, {code(0x14)}), raw("Esc", {"\x1b"}, {k::kEsc}),
      raw("Ctrl+T", {"\x14"}, {code(0x14, 0x14)}), raw("Esc", {"\x1b"}, {k::kEsc}),
      raw("Alt+N", {"\x1bn"}, {code(0x31)}), raw("7", {"7"}, {k::typed('7')}),
      raw("Enter", {"\r"}, {k::kEnter}), raw("Ctrl+F", {"\x06"}, {code(0x21, 0x06)}),
      raw("Esc", {"\x1b"}, {k::kEsc}), raw("Esc", {"\x1b"}, {k::kEsc})}},
    // A sequence split across writes a few milliseconds apart is still one key.
    {"split_writes",
     {raw("PgDn split", {"\x1b[", "6~"}, {k::kPgDn}, pty::Millis(8)),
      raw("Down split after ESC", {"\x1b", "[B"}, {k::kDown}, pty::Millis(8)),
      raw("F1 split", {"\x1bO", "P"}, {k::f(1)}, pty::Millis(5)),
      raw("Shift+F1 in three", {"\x1b[1", ";2", "P"}, {code(0x54)}, pty::Millis(5)),
      raw("End split", {"\x1b[", "4", "~"}, {k::kEnd}, pty::Millis(5)),
      raw("Esc", {"\x1b"}, {k::kEsc})}},
    // Keys typed ahead arrive in one read; what the terminal sends and no key stands for
    // (mouse and focus reports) is dropped whole.
    {"typed_ahead_and_unknown",
     {raw("three Downs at once", {"\x1b[B\x1b[B\x1b[B"}, {k::kDown, k::kDown, k::kDown}),
      raw("PgDn Up Up at once", {"\x1b[6~\x1bOA\x1b[A"}, {k::kPgDn, k::kUp, k::kUp}),
      raw("mouse report", {"\x1b[<0;10;5M"}, {}), raw("focus in", {"\x1b[I"}, {}),
      raw("unknown CSI 99~", {"\x1b[99~"}, {}), raw("Down", {"\x1b[B"}, {k::kDown}),
      raw("N 12 Enter at once", {"n12\r"},
          {k::typed('n'), k::typed('1'), k::typed('2'), k::kEnter}),
      raw("Esc", {"\x1b"}, {k::kEsc})}},
    // In a prompt: pasted text is typed, UTF-8 arrives as one character (its code page
    // 437 byte, which the field refuses) or as nothing when code page 437 lacks it.
    {"prompt_input",
     {raw("F", {"f"}, {k::typed('f')}),
      raw("paste", {"\x1b[200~an\x1b[201~"}, {k::typed('a'), k::typed('n')}),
      raw("e acute", {"\xc3\xa9"}, {code(0x00, 0x82)}), raw("euro", {"\xe2\x82\xac"}, {}),
      raw("e acute split", {"\xc3", "\xa9"}, {code(0x00, 0x82)}, pty::Millis(5)),
      raw("Enter", {"\r"}, {k::kEnter}), raw("C", {"c"}, {k::typed('c')}),
      raw("Esc", {"\x1b"}, {k::kEsc})}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, SequenceTest, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A lone Esc is told from a sequence's start by a short wait, not by a second's delay.
TEST(LoneEscTest, QuitsSoonAfterTheShortWait) {
  pty::PtyRun term(pty::launch(catalog().path, false));
  ASSERT_TRUE(term.wait_first_frame());
  const auto sent = std::chrono::steady_clock::now();
  term.send("\x1b");
  const auto exit = term.wait_exit(pty::Millis(2000));
  ASSERT_TRUE(exit.has_value()) << "still running 2 s after Esc";
  const auto took = std::chrono::steady_clock::now() - sent;
  EXPECT_LT(took, pty::Millis(500));
  EXPECT_TRUE(WIFEXITED(exit->status) && WEXITSTATUS(exit->status) == 0) << exit->describe();
}

}  // namespace
}  // namespace e2e
