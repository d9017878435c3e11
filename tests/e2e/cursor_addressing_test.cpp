// A terminal that cannot place its cursor: the programs say so and exit before touching it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "pty/pty_run.h"

namespace {

struct Case {
  const char* what;
  std::optional<std::string> term;  // nothing: TERM unset
};

TEST(CursorAddressingTest, WithoutItTheProgramsRefuseAndLeaveTheTerminalAlone) {
  const Case cases[] = {{"TERM=dumb", "dumb"}, {"TERM unset", std::nullopt}, {"TERM empty", ""}};
  for (const char* program : {CATALOG_PATH, PURCHASE_PATH}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(program) + ", " + c.what);
      pty::Launch how = pty::launch(program, false);
      how.env.erase(std::remove_if(how.env.begin(), how.env.end(),
                                   [](const auto& v) { return v.first == "TERM"; }),
                    how.env.end());
      if (c.term) how.env.emplace_back("TERM", *c.term);
      pty::PtyRun term(how);
      const termios before = term.slave_modes();
      const auto exit = term.wait_exit(pty::Millis(10000));
      ASSERT_TRUE(exit);
      ASSERT_TRUE(WIFEXITED(exit->status)) << exit->describe();
      EXPECT_EQ(WEXITSTATUS(exit->status), 1);
      // One line on standard error, no escape sequence, and the modes as they were.
      EXPECT_NE(term.output().find("cannot move its cursor"), std::string::npos) << term.output();
      EXPECT_EQ(term.output().find('\x1b'), std::string::npos) << term.output();
      const termios after = term.slave_modes();
      EXPECT_EQ(after.c_lflag, before.c_lflag);
      EXPECT_EQ(after.c_iflag, before.c_iflag);
      EXPECT_EQ(after.c_oflag, before.c_oflag);
    }
  }
}

}  // namespace
