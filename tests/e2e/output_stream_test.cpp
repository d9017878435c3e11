// The raw bytes the programs send: escape sequences well-formed, no stray controls, ASCII outside
// UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "console/pc_keys.h"
#include "e2e/dual_run.h"
#include "e2e/output_scan.h"

namespace e2e {
namespace {

namespace k = testing_support::keys;

struct ScanCase {
  const char* bytes;
  bool ascii_only;
  bool clean;
};

// The checker itself must catch what it is there to catch.
TEST(OutputScanTest, AcceptsOnlyWellFormedSequencesAndText) {
  const ScanCase cases[] = {
      {"\x1b[?2026h\x1b[?7l\x1b[m\x1b[2J\x1b[3;22r\x1b[24H\x1b"
       "D\x1b"
       "M\x1b[r",
       true, true},
      {"Row=0001 \xe2\x86\x91\xe2\x95\x94\xc2\xb7", false, true},
      {"\xe2\x86\x91", true, false},  // UTF-8 where only ASCII may go
      {"a\r\nb\r\n", true, true},     // the documented row moves
      {"a\nb", true, true},           //
      {"a\rb", true, true},           // back to the row's start
      {"a\n\rb", true, true},
      {"a\x08"
       "b",
       false, false},          // BS
      {"a\tb", false, false},  // TAB
      {"\x1c", false, false},  // a document's control byte sent raw
      {"\x7f", false, false},
      {"\x1b]0;title\x07", false, false},  // OSC
      {"\x1bP+q\x1b\\", false, false},     // DCS
      {"\x1b"
       "c",
       false, false},                                        // reset
      {"\x1b(0qq\x1b(B\x1b(B\x1b)0\x0eqx\x0f", true, true},  // the line-drawing set
      {"\x1b(A", false, false},                              // another character set
      {"\x1b[1;2", false, false},                            // cut short
      {"\x1b[1;\x1b[H", false, false},                       // cut short by another sequence
      {"\x1b", false, false},
      {"\xc2\x9b"
       "1m",
       false, false},                  // C1 CSI as UTF-8
      {"\xe2\x96", false, false},      // truncated UTF-8
      {"\xc0\xa0", false, false},      // overlong
      {"\x80", false, false},          // a raw code page 437 byte
      {"\xed\xa0\x80", false, false},  // surrogate
  };
  for (const ScanCase& c : cases) {
    const auto f = first_fault(c.bytes, c.ascii_only);
    EXPECT_EQ(!f.has_value(), c.clean) << "case [" << c.bytes << "] " << f.value_or("clean");
  }
}

struct Locale {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;
  Glyphs glyphs;
};

const Locale kLocales[] = {
    {"utf8", {{"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}}, Glyphs::kUtf8},
    {"c", {{"LANG", "C"}, {"LC_ALL", "C"}}, Glyphs::kAscii},
    {"posix", {{"LANG", "POSIX"}}, Glyphs::kAscii},
    // The character type decides, whatever LANG says.
    {"ctype_c", {{"LANG", "C.UTF-8"}, {"LC_CTYPE", "C"}}, Glyphs::kAscii},
    // A locale that is not installed: its name still tells.
    {"latin1_missing", {{"LANG", "en_US.ISO-8859-1"}}, Glyphs::kAscii},
};

// Keys that make the programs send every kind of output: the first paint, the
// one-line scrolls, full redraws, prompts with control characters typed into their
// fields, the size notice and the repaint after it, and the exit.
std::vector<Step> every_kind_of_output() {
  const console::Key controls[] = {{console::Scan::kBackslash, 0x1C},
                                   {console::Scan::kRightBracket, 0x1D},
                                   {console::Scan::k6, 0x1E},
                                   {console::Scan::kMinus, 0x1F}};
  std::vector<Step> steps = steps_for(
      {k::kDown,      k::kDown,      k::kDown,      k::kUp,    k::kPgDn,      k::kEnd,
       k::kUp,        k::kHome,      k::kRight,     k::kLeft,  k::f(1),       k::f(3),
       k::typed('n'), k::typed('2'), k::typed('0'), k::kEnter, k::typed('f'), k::typed('e'),
       k::kEnter,     k::typed('c'), k::typed('f')});
  for (const console::Key c : controls) steps.push_back(steps_for({c})[0]);
  for (const Step& s : steps_for({k::kEnter, k::typed('t'), controls[0], k::kEsc}))
    steps.push_back(s);
  steps.push_back(resize_to(20, 60, false));
  steps.push_back(resize_to(25, 80));
  steps.push_back(steps_for({k::kEsc})[0]);
  return steps;
}

void PrintTo(const Locale& l, std::ostream* os) { *os << l.name; }

using Param = std::tuple<const Program*, Locale>;

class LocaleTest : public ::testing::TestWithParam<Param> {};

TEST_P(LocaleTest, ShowsTheScreenAndSendsNothingRaw) {
  const auto& [program, locale] = GetParam();
  pty::Launch how = pty::launch(program->path, false);
  how.env = locale.env;
  how.env.emplace_back("TERM", "xterm-256color");
  DualRun run(*program, how, {Palette::kAnsi16, locale.glyphs}, every_kind_of_output());
  EXPECT_TRUE(run.play());
  const auto fault = first_fault(run.terminal().output(), locale.glyphs == Glyphs::kAscii);
  EXPECT_FALSE(fault.has_value()) << *fault;
}

INSTANTIATE_TEST_SUITE_P(Locales, LocaleTest,
                         ::testing::Combine(::testing::Values(&catalog(), &purchase()),
                                            ::testing::ValuesIn(kLocales)),
                         [](const auto& info) {
                           return std::get<0>(info.param)->name + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace e2e
