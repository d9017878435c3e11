// Every command, scripted, on both programs and on terminals of each capability set: the terminal
// shows what the engine holds.
#include <gtest/gtest.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "console/cp437.h"
#include "e2e/dual_run.h"
#include "e2e/key_script_file.h"
#include "pty/tmux_terminal.h"
#include "support/helpers.h"
#include "support/temp_dir.h"

namespace e2e {

using pty::TmuxTerminal;
using testing_support::TempDir;
namespace {

namespace k = testing_support::keys;
using testing_support::Keys;
using testing_support::operator+;

// A script of key_scripts.txt, which the browser test plays on the web page too.
struct Script {
  std::string name;
  Keys keys;
  std::string error;  // why the file gave no keys
};

Script script(const std::string& name) {
  const SharedScript shared = shared_key_script(name);
  return {name, shared.script.keys, shared.error};
}

Script navigation() { return script("navigation"); }
Script labels() { return script("labels"); }
Script go_to_line() { return script("go_to_line"); }
Script find() { return script("find"); }
Script print() { return script("print"); }

void PrintTo(const Script& s, std::ostream* os) { *os << s.name; }

// A terminal the presenter writes to in a way of its own: what its description (TERM) and
// the environment let it use, and the colours it must then show.
struct TerminalSet {
  const char* name;
  std::vector<std::pair<std::string, std::string>> env;  // over the launch's own
  Palette palette;
  bool synchronized_output = false;         // the terminal answers that it has mode 2026
  const char* pane_term = "tmux-256color";  // in tmux: the TERM of the pane
  bool tmux_variable = true;                // in tmux: TMUX in the program's environment
};

void PrintTo(const TerminalSet& t, std::ostream* os) { *os << t.name; }

// xterm-256color: erase in the current background (ECH, EL) and REP; its true-colour
// form; xterm-color: neither, blanks are spaces; ansi: REP but no scroll region; linux:
// erase but no REP, bright through bold; vt100 and NO_COLOR: monochrome, with and
// without erase and REP; and a terminal that answers it has synchronized output.
const TerminalSet kXterm{"xterm", {}, Palette::kAnsi16};
const TerminalSet kTrueColour{"truecolour", {{"COLORTERM", "truecolor"}}, Palette::kTrueColour};
const TerminalSet kXtermColor{"spaces", {{"TERM", "xterm-color"}}, Palette::kAnsi16};
const TerminalSet kAnsi{"no_region", {{"TERM", "ansi"}}, Palette::kAnsi16};
const TerminalSet kLinux{"linux", {{"TERM", "linux"}}, Palette::kBoldBright};
const TerminalSet kVt100{"vt100", {{"TERM", "vt100"}}, Palette::kMonochrome};
const TerminalSet kNoColor{"no_color", {{"NO_COLOR", "1"}}, Palette::kMonochrome};
const TerminalSet kSynchronized{"synchronized", {}, Palette::kAnsi16, true};

pty::Launch launch_on(const Program& program, const TerminalSet& set) {
  pty::Launch how = pty::launch(program.path, false);
  how.synchronized_output = set.synchronized_output;
  for (const auto& [name, value] : set.env) {
    const auto same = [&name](const auto& v) { return v.first == name; };
    how.env.erase(std::remove_if(how.env.begin(), how.env.end(), same), how.env.end());
    how.env.emplace_back(name, value);
  }
  return how;
}

using Param = std::tuple<const Program*, TerminalSet, Script>;

class DifferentialTest : public ::testing::TestWithParam<Param> {};

TEST_P(DifferentialTest, TerminalShowsTheEngineScreenAfterEveryKey) {
  const auto& [program, set, script] = GetParam();
  ASSERT_EQ(script.error, "");
  const TempDir cwd;  // where print's file goes
  pty::Launch how = launch_on(*program, set);
  how.cwd = cwd.path().string();
  DualRun run(*program, how, {set.palette, Glyphs::kUtf8}, steps_for(script.keys));
  ASSERT_TRUE(run.play());
  // Frames are held in synchronized updates exactly where the terminal said it has them.
  EXPECT_EQ(run.terminal().output().find("\x1b[?2026h") != std::string::npos,
            set.synchronized_output);
  // Every file the engine printed to holds the document text, byte for byte.
  const auto text = run.engine().image.text();
  for (const auto& call : run.engine().files.calls) {
    if (call.op != "create") continue;
    const auto file = cwd.read(call.name);
    EXPECT_TRUE(std::equal(file.begin(), file.end(), text.begin(), text.end()))
        << call.name << " holds " << file.size() << " bytes, the text has " << text.size();
  }
}

// Printing to the terminal itself writes the text's glyphs over the screen; the viewer
// must paint all of it again, not only what it thinks has changed.
TEST(PrintToTerminalTest, RepaintsTheWholeScreenAfterwards) {
  const Keys keys = Keys{k::kPgDn, k::kDown, k::typed('t')} + k::text("/dev/tty") +
                    Keys{k::kEnter, k::kDown, k::kEsc};
  DualRun run(catalog(), pty::launch(catalog().path, false), {}, steps_for(keys));
  EXPECT_TRUE(run.play());
  // The whole text reached the terminal in one piece as UTF-8 glyphs, its line ends as
  // stored: raw mode leaves output processing off, so not even a CR is added before a LF.
  const std::string shown = console::to_utf8(run.engine().image.text());
  EXPECT_NE(run.terminal().output().find(shown), std::string::npos);
}

// The same scripts with tmux as the terminal: tmux's description lists no erase in the
// current background, ECH or REP, and in a tmux pane the presenter uses all three (REP
// only after ASCII, whatever the pane's TERM) and the line-drawing set as the pane's TERM
// switches to it; tmux then draws the pane on libvterm, which shows what tmux made of
// every byte.
using TmuxParam = std::tuple<const Program*, TerminalSet, Script>;
class TmuxDifferentialTest : public ::testing::TestWithParam<TmuxParam> {};

TEST_P(TmuxDifferentialTest, TmuxShowsTheEngineScreenAfterEveryKey) {
  if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
  const auto& [program, set, script] = GetParam();
  ASSERT_EQ(script.error, "");
  // The run ends before Esc: a tmux whose only pane ends takes its screen with it.
  Keys keys = script.keys;
  while (!keys.empty() && keys.back() == k::kEsc) keys.pop_back();
  TmuxTerminal tmux(set.pane_term, set.tmux_variable);
  std::vector<std::pair<std::string, std::string>> env = pty::Launch{}.env;
  for (const auto& v : set.env) env.push_back(v);
  const TempDir cwd;
  pty::Launch how = tmux.launch(program->path, env);
  how.cwd = cwd.path().string();
  DualRun run(*program, how, {set.palette, Glyphs::kUtf8}, steps_for(keys));
  run.set_patience(pty::Millis(3000));
  ASSERT_TRUE(run.play());
}

// Holds a process as a debugger does, which a starved process is in effect. Not SIGSTOP:
// tmux continues a pane stopped so at once, and a pane's group is orphaned, so the
// terminal stop signals do nothing. A ptrace stop is not reported to its parent.
class Held {
 public:
  explicit Held(pid_t pid) : pid_(pid) {
    int status = 0;
    held_ = ptrace(PTRACE_SEIZE, pid, nullptr, nullptr) == 0 &&
            ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) == 0 &&
            waitpid(pid, &status, __WALL) == pid;
  }
  ~Held() { release(); }
  Held(const Held&) = delete;
  Held& operator=(const Held&) = delete;
  bool held() const { return held_; }
  void release() {
    if (std::exchange(held_, false)) ptrace(PTRACE_DETACH, pid_, nullptr, nullptr);
  }

 private:
  pid_t pid_;
  bool held_ = false;
};

// Through tmux the client on the terminal neither reads the keys nor draws them: a key is
// done only once the program in the pane has read it, however long that takes.
TEST(TmuxSettleTest, AKeyIsDoneOnlyOnceTheProgramInThePaneHasReadIt) {
  if (!TmuxTerminal::available()) GTEST_SKIP() << "tmux is not installed";
  TmuxTerminal tmux;
  DualRun run(catalog(), tmux.launch(catalog().path, pty::Launch{}.env), {}, steps_for({k::kPgDn}));
  run.set_patience(pty::Millis(3000));
  ASSERT_TRUE(run.start());
  const std::string first = run.terminal().screen().text();
  const auto pane = tmux.pane_pid();
  ASSERT_TRUE(pane);
  Held held(*pane);
  if (!held.held()) GTEST_SKIP() << "no ptrace here to hold the program";
  run.terminal().send(encode(k::kPgDn, Family::kXterm));
  EXPECT_FALSE(run.terminal().settle(pty::Millis(500)));
  EXPECT_EQ(run.terminal().screen().text(), first);
  held.release();
  EXPECT_TRUE(run.terminal().settle());
  EXPECT_TRUE(run.terminal().pump_until([&] { return run.terminal().screen().text() != first; },
                                        pty::Millis(3000)));
}

std::string tmux_param_name(const ::testing::TestParamInfo<TmuxParam>& info) {
  const auto& [program, set, script] = info.param;
  return program->name + "_" + set.name + "_" + script.name;
}

const TerminalSet kTmux{"tmux", {}, Palette::kAnsi16};
const TerminalSet kTmuxNoColor{"tmux_no_color", {{"NO_COLOR", "1"}}, Palette::kMonochrome};
// A common setting: TERM says xterm inside the pane, whose description grants REP; tmux
// ignores REP after a glyph beyond ASCII, so a box drawn by it would show gaps.
const TerminalSet kTmuxXterm{"tmux_xterm", {}, Palette::kAnsi16, false, "xterm-256color"};
// ssh from inside tmux: TERM says tmux, TMUX is not set, and tmux is known by its answers
// from the second frame on.
const TerminalSet kTmuxByAnswers{"tmux_by_answers", {},   Palette::kAnsi16, false,
                                 "tmux-256color",   false};

INSTANTIATE_TEST_SUITE_P(
    Tmux, TmuxDifferentialTest,
    ::testing::Combine(::testing::Values(&catalog(), &purchase()),
                       ::testing::Values(kTmux, kTmuxNoColor, kTmuxXterm, kTmuxByAnswers),
                       ::testing::Values(navigation(), labels(), go_to_line(), find())),
    tmux_param_name);

std::string param_name(const ::testing::TestParamInfo<Param>& info) {
  const auto& [program, set, script] = info.param;
  return program->name + "_" + set.name + "_" + script.name;
}

// Every script on the terminal with the most to use, and in true colour.
INSTANTIATE_TEST_SUITE_P(Scripts, DifferentialTest,
                         ::testing::Combine(::testing::Values(&catalog(), &purchase()),
                                            ::testing::Values(kXterm, kTrueColour),
                                            ::testing::Values(navigation(), labels(), go_to_line(),
                                                              find(), print())),
                         param_name);

// The scripts that scroll, shift and repaint the window, on each other capability set.
INSTANTIATE_TEST_SUITE_P(CapabilitySets, DifferentialTest,
                         ::testing::Combine(::testing::Values(&catalog(), &purchase()),
                                            ::testing::Values(kXtermColor, kAnsi, kLinux, kVt100,
                                                              kNoColor, kSynchronized),
                                            ::testing::Values(navigation(), labels(), find())),
                         param_name);

}  // namespace
}  // namespace e2e
