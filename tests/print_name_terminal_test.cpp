// A print name pasted into the real program on a terminal: the pasted glyph names the file as
// that character in the locale's encoding, never as a control byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "pty/pty_run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> names_in(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename());
  return names;
}

TEST(PrintNameTerminal, APastedGlyphNamesTheFileWithThatCharacter) {
  const struct {
    std::string locale;
    std::string file;
  } cases[] = {{"C.UTF-8", "ab\u25b2c"}, {"C", "ab^c"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    const testing_support::TempDir cwd;
    pty::Launch how = pty::launch(PURCHASE_PATH, false);
    how.env = {{"TERM", "xterm-256color"}, {"LANG", c.locale}, {"LC_ALL", c.locale}};
    how.cwd = cwd.path().string();
    pty::PtyRun run(how);
    ASSERT_TRUE(run.wait_first_frame());
    run.send("t");
    ASSERT_TRUE(run.settle());
    run.send("\x1b[200~ab\u25b2c\x1b[201~");  // a bracketed paste, as a terminal sends it
    ASSERT_TRUE(run.settle());
    run.send("\r");
    ASSERT_TRUE(run.settle());
    run.send("\x1b");
    ASSERT_TRUE(run.wait_exit(pty::Millis(5000)));
    EXPECT_EQ(names_in(cwd.path()), std::set<std::string>{c.file});
  }
}

}  // namespace
