// The terminal's capabilities: terminfo descriptions read through the library, and the choices made
// from them.
#include "terminal/capabilities.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "support/temp_dir.h"
#include "terminal/proven_terminals.h"

namespace {

using terminal::Capabilities;
using terminal::ColourMode;
using terminal::Description;
using terminal::Environment;
using terminal::LineDrawing;

// Descriptions as the system's terminfo database holds them (ncurses-base).
TEST(Capabilities, DescriptionsComeFromTerminfo) {
  struct Case {
    const char* term;
    Description expect;
  };
  const Case cases[] = {
      {"xterm-256color",
       {.grants = {.erase_in_background = true,
                   .erase_characters = true,
                   .repeat = true,
                   .cursor_save = true,
                   .line_drawing_form = LineDrawing::kDesignate},
        .colours = 256}},
      // tmux's own description says less than tmux does; it shifts to the line-drawing set.
      {"tmux-256color",
       {.grants = {.cursor_save = true, .line_drawing_form = LineDrawing::kShift}, .colours = 256}},
      {"vt100",
       {.grants = {.cursor_save = true, .line_drawing_form = LineDrawing::kShift}, .colours = -1}},
      {"linux",
       {.grants = {.erase_in_background = true, .erase_characters = true, .cursor_save = true},
        .colours = 8}},
      {"dumb",
       {.grants = {.cursor_addressing = false, .erase_line = false, .scroll_region = false},
        .colours = -1}},
  };
  for (const Case& c : cases) {
    const auto d = terminal::read_description(c.term);
    ASSERT_TRUE(d) << c.term;
    EXPECT_EQ(d->grants, c.expect.grants) << c.term;
    EXPECT_EQ(d->colours, c.expect.colours) << c.term;
  }
  EXPECT_FALSE(terminal::read_description("no-such-terminal-type"));
  // A name that could reach outside the database is still only a name.
  EXPECT_FALSE(terminal::read_description("../../etc/passwd"));
}

// The saved cursor is DECSC and DECRC only: the presenter counts on the rendition coming
// back with the position, which SCO's CSI s and CSI u do not give. Descriptions compiled
// with tic into a private database.
TEST(Capabilities, TheCursorSaveIsDecscOnly) {
  testing_support::TempDir dir;
  const std::filesystem::path source = dir.path() / "entries.src";
  std::ofstream(source) << "decterm|saves with DECSC, cup=\\E[%i%p1%d;%p2%dH, sc=\\E7, rc=\\E8,\n"
                           "scoterm|saves with SCOSC, cup=\\E[%i%p1%d;%p2%dH, sc=\\E[s, rc=\\E[u,\n"
                           "halfterm|saves but cannot restore, cup=\\E[%i%p1%d;%p2%dH, sc=\\E7,\n";
  const std::string tic =
      "tic -x -o " + dir.path().string() + " " + source.string() + " 2>/dev/null";
  ASSERT_EQ(std::system(tic.c_str()), 0) << "tic (ncurses-bin) could not compile the entries";
  // The private database for this test only, whatever happens in it.
  struct Database {
    explicit Database(const std::string& path) {
      if (const char* old = std::getenv("TERMINFO")) kept = old;
      setenv("TERMINFO", path.c_str(), 1);
    }
    ~Database() { kept ? setenv("TERMINFO", kept->c_str(), 1) : unsetenv("TERMINFO"); }
    std::optional<std::string> kept;
  } database(dir.path().string());
  for (const auto& [term, saves] :
       {std::pair{"decterm", true}, {"scoterm", false}, {"halfterm", false}}) {
    const auto d = terminal::read_description(term);
    ASSERT_TRUE(d) << term;
    EXPECT_EQ(d->grants.cursor_save, saves) << term;
  }
}

TEST(Capabilities, ChosenFromTheDescriptionAndTheEnvironment) {
  const Description xterm = *terminal::read_description("xterm-256color");
  const Description tmux = *terminal::read_description("tmux-256color");
  const Description vt100 = *terminal::read_description("vt100");
  const Description dumb = *terminal::read_description("dumb");
  struct Case {
    const char* what;
    std::optional<Description> description;
    Environment environment;
    Capabilities expect;
  };
  // xterm's description names the line-drawing set, which is not used on its word alone.
  const Capabilities xterm16 = {.erase_in_background = true,
                                .erase_characters = true,
                                .repeat = true,
                                .cursor_save = true,
                                .line_drawing_form = LineDrawing::kDesignate};
  // tmux erases in the background, erases characters and repeats, but only an ASCII glyph,
  // and draws the line-drawing set as its description switches to it.
  const Capabilities in_tmux = {.erase_in_background = true,
                                .erase_characters = true,
                                .repeat = true,
                                .repeat_below = terminal::kRepeatAscii,
                                .cursor_save = true,
                                .line_drawing_form = LineDrawing::kShift,
                                .line_drawing = true};
  const Capabilities vt100_mono = {.colours = ColourMode::kMonochrome,
                                   .cursor_save = true,
                                   .line_drawing_form = LineDrawing::kShift};
  const Case cases[] = {
      {"xterm", xterm, {.term = "xterm-256color"}, xterm16},
      {"xterm, true colour",
       xterm,
       {.term = "xterm-256color", .colorterm = "truecolor"},
       [&] {
         Capabilities c = xterm16;
         c.colours = ColourMode::kTrueColour;
         return c;
       }()},
      {"NO_COLOR",
       xterm,
       {.term = "xterm-256color", .colorterm = "truecolor", .no_color = true},
       [&] {
         Capabilities c = xterm16;
         c.colours = ColourMode::kMonochrome;
         return c;
       }()},
      {"vt100: fewer than 8 colours", vt100, {.term = "vt100"}, vt100_mono},
      {"tmux's description alone",
       tmux,
       {.term = "tmux-256color"},
       {.cursor_save = true, .line_drawing_form = LineDrawing::kShift}},
      {"in a tmux pane", tmux, {.term = "tmux-256color", .inside_tmux = true}, in_tmux},
      {"screen in a tmux pane", tmux, {.term = "screen", .inside_tmux = true}, in_tmux},
      // The description grants REP; tmux still repeats nothing beyond ASCII.
      {"xterm-256color in a tmux pane",
       xterm,
       {.term = "xterm-256color", .inside_tmux = true},
       xterm16},
      {"TMUX set, another terminal", vt100, {.term = "vt100", .inside_tmux = true}, vt100_mono},
      {"an unknown type: plain ANSI", std::nullopt, {.term = "frobterm"}, {}},
      {"dumb",
       dumb,
       {.term = "dumb"},
       {.cursor_addressing = false,
        .colours = ColourMode::kMonochrome,
        .erase_line = false,
        .scroll_region = false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(terminal::capabilities_for(c.description, c.environment), c.expect) << c.what;
  }
  // No TERM at all: nothing can be placed.
  EXPECT_FALSE(terminal::capabilities_for(std::nullopt, Environment{}).cursor_addressing);
  // Synchronized output is known only from the terminal's answer, never from here.
  for (const Case& c : cases)
    EXPECT_FALSE(terminal::capabilities_for(c.description, c.environment).synchronized_output);
}

// The answers name the terminal; what it is proven to do is added to what TERM hinted. The
// version text decides before the DA2 type.
TEST(Capabilities, ProvenByTheTerminalsAnswers) {
  using terminal::TerminalReports;
  const Environment tmux_no_pane = {.term = "tmux-256color"};  // ssh from inside tmux
  const Capabilities tmux_hint =
      terminal::capabilities_for(terminal::read_description("tmux-256color"), tmux_no_pane);
  const Capabilities xterm_hint = terminal::capabilities_for(
      terminal::read_description("xterm-256color"), {.term = "xterm-256color"});
  const Capabilities tmux_proven = {.erase_in_background = true,
                                    .erase_characters = true,
                                    .repeat = true,
                                    .repeat_below = terminal::kRepeatAscii,
                                    .cursor_save = true,
                                    .line_drawing_form = LineDrawing::kShift,
                                    .line_drawing = true};
  // The line-drawing set as the description switches to it, once the answers prove it.
  const auto drawing = [](Capabilities c) {
    c.line_drawing = true;
    return c;
  };
  Capabilities xterm_proven = xterm_hint;
  xterm_proven.repeat_below = terminal::kRepeatLatin1;
  const auto answers = [](std::optional<std::string> version,
                          std::optional<std::vector<int>> secondary = std::nullopt) {
    TerminalReports r;
    r.terminal_version = std::move(version);
    r.secondary_attributes = std::move(secondary);
    return r;
  };
  struct Case {
    const char* what;
    Capabilities hint;
    TerminalReports reports;
    Capabilities expect;
    const char* named;  // nullptr: no terminal of the table
  };
  const Case cases[] = {
      {"tmux by its version", tmux_hint, answers("tmux 3.3a"), tmux_proven, "tmux"},
      {"tmux by its DA2 alone", tmux_hint, answers(std::nullopt, {{84, 0, 0}}), tmux_proven,
       "tmux"},
      // tmux with TERM=xterm-256color: the description's REP stays ASCII only; the set goes
      // by designating G0, as that description does.
      {"tmux under xterm's TERM", xterm_hint, answers("tmux 3.3a"), drawing(xterm_hint), "tmux"},
      {"tmux under a TERM with no way to the set",
       {},
       answers("tmux 3.3a"),
       {.erase_in_background = true, .erase_characters = true, .repeat = true, .cursor_save = true},
       "tmux"},
      {"xterm repeats Latin-1", xterm_hint, answers("XTerm(390)"), xterm_proven, "xterm"},
      {"the version before the DA2", xterm_hint, answers("XTerm(390)", {{84, 0, 0}}), xterm_proven,
       "xterm"},
      {"VTE by its DA2: no REP it did not have",
       tmux_hint,
       answers(std::nullopt, {{65, 7600, 1}}),
       {.erase_in_background = true,
        .erase_characters = true,
        .cursor_save = true,
        .line_drawing_form = LineDrawing::kShift},
       "VTE"},
      // libvterm by its DA2, type and version both: a bare VT100 answer names no one.
      {"libvterm repeats any glyph", xterm_hint, answers(std::nullopt, {{0, 100, 0}}),
       [&] {
         Capabilities c = drawing(xterm_hint);
         c.repeat_below = terminal::kRepeatAny;
         return c;
       }(),
       "libvterm"},
      {"a VT100 of another version", xterm_hint, answers(std::nullopt, {{0, 115, 0}}), xterm_hint,
       nullptr},
      {"unknown answers change nothing", tmux_hint, answers("frobterm 1.0", {{1, 2, 0}}), tmux_hint,
       nullptr},
      {"no answers", xterm_hint, answers(std::nullopt), xterm_hint, nullptr},
  };
  for (const Case& c : cases) {
    const terminal::ProvenTerminal* named = terminal::proven_terminal(c.reports);
    EXPECT_EQ(named ? named->name : "none", c.named ? c.named : "none") << c.what;
    EXPECT_EQ(terminal::with_answers(c.hint, c.reports), c.expect) << c.what;
  }
  // Synchronized output follows the DECRQM answer alone.
  for (const auto& [mode, on] :
       {std::pair{1, true}, {2, true}, {3, true}, {0, false}, {4, false}}) {
    TerminalReports r;
    r.synchronized_output_mode = mode;
    EXPECT_EQ(terminal::with_answers(xterm_hint, r).synchronized_output, on) << "mode " << mode;
  }
}

}  // namespace
