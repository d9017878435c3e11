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

namespace {

using terminal::Capabilities;
using terminal::ColourMode;
using terminal::Description;
using terminal::Environment;

// Descriptions as the system's terminfo database holds them (ncurses-base).
TEST(Capabilities, DescriptionsComeFromTerminfo) {
  struct Case {
    const char* term;
    bool cup, bce, ech, rep, csr, sc;
    int colours;
  };
  const Case cases[] = {
      {"xterm-256color", true, true, true, true, true, true, 256},
      {"tmux-256color", true, false, false, false, true, true, 256},  // says less than tmux does
      {"vt100", true, false, false, false, true, true, -1},
      {"linux", true, true, true, false, true, true, 8},
      {"dumb", false, false, false, false, false, false, -1},
  };
  for (const Case& c : cases) {
    const auto d = terminal::read_description(c.term);
    ASSERT_TRUE(d) << c.term;
    EXPECT_EQ(d->cursor_addressing, c.cup) << c.term;
    EXPECT_EQ(d->back_colour_erase, c.bce) << c.term;
    EXPECT_EQ(d->erase_characters, c.ech) << c.term;
    EXPECT_EQ(d->repeat, c.rep) << c.term;
    EXPECT_EQ(d->scroll_region, c.csr) << c.term;
    EXPECT_EQ(d->cursor_save, c.sc) << c.term;
    EXPECT_EQ(d->colours, c.colours) << c.term;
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
    EXPECT_EQ(d->cursor_save, saves) << term;
  }
}

TEST(Capabilities, ChosenFromTheDescriptionAndTheEnvironment) {
  const Description xterm{true, 256, true, true, true, true, true, true};
  const Description tmux{true, 256, false, false, true, false, true};
  const Description vt100{true, -1, false, false, true, false, true};
  const Description dumb{};
  struct Case {
    const char* what;
    std::optional<Description> description;
    Environment environment;
    Capabilities expect;
  };
  const auto caps = [](ColourMode colours, bool erase, bool rep, bool cup = true,
                       bool cursor_save = false) {
    Capabilities c;
    c.cursor_save = cursor_save;
    c.repeat_beyond_ascii = true;
    c.cursor_addressing = cup;
    c.colours = colours;
    c.erase_in_background = c.erase_characters = erase;
    c.repeat = rep;
    return c;
  };
  // tmux repeats only an ASCII glyph.
  Capabilities in_tmux = caps(ColourMode::kAnsi16, true, true);
  in_tmux.repeat_beyond_ascii = false;
  const Case cases[] = {
      {"xterm",
       xterm,
       {"xterm-256color", {}, false, false},
       caps(ColourMode::kAnsi16, true, true, true, true)},
      {"xterm, true colour",
       xterm,
       {"xterm-256color", "truecolor", false, false},
       caps(ColourMode::kTrueColour, true, true, true, true)},
      {"NO_COLOR",
       xterm,
       {"xterm-256color", "truecolor", true, false},
       caps(ColourMode::kMonochrome, true, true, true, true)},
      {"vt100: fewer than 8 colours",
       vt100,
       {"vt100", {}, false, false},
       caps(ColourMode::kMonochrome, false, false)},
      {"tmux's description alone",
       tmux,
       {"tmux-256color", {}, false, false},
       caps(ColourMode::kAnsi16, false, false)},
      {"in a tmux pane", tmux, {"tmux-256color", {}, false, true}, in_tmux},
      {"screen in a tmux pane", tmux, {"screen", {}, false, true}, in_tmux},
      {"TMUX set, another terminal",
       vt100,
       {"vt100", {}, false, true},
       caps(ColourMode::kMonochrome, false, false)},
      {"an unknown type: plain ANSI",
       std::nullopt,
       {"frobterm", {}, false, false},
       caps(ColourMode::kAnsi16, false, false)},
      {"dumb",
       dumb,
       {"dumb", {}, false, false},
       [&] {
         Capabilities c = caps(ColourMode::kMonochrome, false, false, false);
         c.erase_line = c.scroll_region = false;
         return c;
       }()},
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

}  // namespace
