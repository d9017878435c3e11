// A 9,999-line document built by pagekit, run on its own in a terminal emulator: the last page,
// go to line 9999 and a find on the last line show as the engine draws them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "kit/appended_image.h"
#include "pty/pty_run.h"
#include "support/large_document.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kLines = 9999;

std::string status_row(const pty::PtyRun& term) { return term.screen().row_text(24); }

TEST(LargeDocumentTerminal, ABuiltProgramOfNinetyNineHundredNinetyNineLinesRuns) {
  testing_support::TempDir dir;
  const fs::path source = dir.path() / "manual.txt";
  const fs::path program = dir.path() / "manual";
  std::ofstream(source, std::ios::binary) << testing_support::large_document_text(kLines);
  const std::string command = std::string(PAGEKIT_PATH) + " build " + source.string() + " -o " +
                              program.string() + " 2>/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  // pagekit wrote the wide layout: its trailer names it.
  std::ifstream built(program, std::ios::binary);
  built.seekg(-static_cast<std::streamoff>(kit::kTrailerSize), std::ios::end);
  char magic[kit::kMagicSize];
  built.read(magic, sizeof magic);
  ASSERT_EQ(std::string(magic, sizeof magic), std::string(kit::kWideTrailerMagic, kit::kMagicSize));

  pty::PtyRun term(pty::launch(program.string(), false));
  ASSERT_TRUE(term.wait_first_frame());
  // Line 1 holds "~07" alone: a blank row.
  EXPECT_EQ(term.screen().row_text(1).find_first_not_of(' '), std::string::npos)
      << term.screen().text();
  EXPECT_TRUE(term.screen().row_text(2).starts_with("0002 widgets")) << term.screen().text();

  term.send("\x1b[F");  // End
  ASSERT_TRUE(term.settle());
  EXPECT_TRUE(term.screen().row_text(1).starts_with("9977 ")) << term.screen().text();
  EXPECT_TRUE(term.screen().row_text(23).starts_with("The last line: zephyr"))
      << term.screen().text();
  EXPECT_NE(status_row(term).find("Row=9977"), std::string::npos) << status_row(term);

  term.send("\x1b[H");  // Home, then go to line 9999
  ASSERT_TRUE(term.settle());
  term.send("n");
  ASSERT_TRUE(term.settle());
  term.send("9999\r");
  ASSERT_TRUE(term.settle());
  EXPECT_TRUE(term.screen().row_text(1).starts_with("The last line: zephyr"))
      << term.screen().text();
  EXPECT_NE(status_row(term).find("Row=9999"), std::string::npos) << status_row(term);

  term.send("\x1b[H");  // Home, then find the word on the last line
  ASSERT_TRUE(term.settle());
  term.send("f");
  ASSERT_TRUE(term.settle());
  term.send(std::string(testing_support::kLastLineWord) + "\r");
  ASSERT_TRUE(term.settle());
  EXPECT_NE(status_row(term).find("Row=9999"), std::string::npos) << status_row(term);

  term.send("\x1b");
  const auto exit = term.wait_exit(pty::Millis(5000));
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->describe(), "exit status 0");
}

}  // namespace
