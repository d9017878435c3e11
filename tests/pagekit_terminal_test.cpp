// The author's kit in a real terminal emulator: a built program on its own, and the preview.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "pty/pty_run.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

void write_file(const fs::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A document with a coloured first line and label 1 on line 40.
std::string sectioned_document() {
  std::string text = "~1FKit-built notes~07\n";
  for (int i = 2; i < 40; ++i) text += "filler line " + std::to_string(i) + "\n";
  return text + "~#1~70Section one~07\nits text\n";
}

// The document's first screen in its colours, then F1 to label 1, then Esc.
void expect_document_and_label_jump(const pty::Launch& how) {
  pty::PtyRun term(how);
  ASSERT_TRUE(term.wait_first_frame());
  EXPECT_TRUE(term.screen().row_text(1).starts_with("Kit-built notes")) << term.screen().text();
  EXPECT_EQ(term.screen().cell(1, 0).bg, pty::Colour::indexed(4));  // VGA blue is ANSI 4
  term.send("\x1bOP");                                              // F1
  ASSERT_TRUE(term.settle());
  EXPECT_TRUE(term.screen().row_text(1).starts_with("Section one")) << term.screen().text();
  EXPECT_NE(term.screen().row_text(24).find("Row=0040"), std::string::npos)
      << term.screen().row_text(24);
  term.send("\x1b");
  const auto exit = term.wait_exit(pty::Millis(5000));
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->describe(), "exit status 0");
}

// The real pagekit builds a program; moved to another folder, with its source and the
// folder it was built in gone, it shows its document in a terminal and F1 finds label 1.
TEST(Pagekit, BuiltProgramRunsOnItsOwn) {
  testing_support::TempDir dir;
  const fs::path work = dir.path() / "work";
  const fs::path elsewhere = dir.path() / "elsewhere";
  fs::create_directories(work);
  fs::create_directories(elsewhere);
  write_file(work / "notes.txt", sectioned_document());
  const std::string command = std::string(PAGEKIT_PATH) + " build " +
                              (work / "notes.txt").string() + " -o " + (work / "notes").string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  fs::rename(work / "notes", elsewhere / "notes");
  fs::remove_all(work);

  pty::Launch how = pty::launch((elsewhere / "notes").string(), false);
  how.cwd = elsewhere.string();
  expect_document_and_label_jump(how);
}

TEST(Pagekit, ViewPreviewsTheDocumentInTheTerminal) {
  testing_support::TempDir dir;
  const std::string source = (dir.path() / "notes.txt").string();
  write_file(source, sectioned_document());
  pty::Launch how = pty::launch("", false);
  how.body = [&source] {
    execl(PAGEKIT_PATH, "pagekit", "view", source.c_str(), static_cast<char*>(nullptr));
    return 127;
  };
  expect_document_and_label_jump(how);
}

// Saved as editors save: a new file renamed over the old one.
void save(const fs::path& path, std::string_view text) {
  write_file(path.string() + ".new", text);
  fs::rename(path.string() + ".new", path);
}

std::string lines_of(std::string_view word) {
  std::string text;
  for (int i = 1; i <= 60; ++i) text += std::string(word) + " line " + std::to_string(i) + "\n";
  return text;
}

// view --watch: a change shows at once with the top line kept, a change that fails the check
// names its first error on the status row and leaves the document shown, and the next good
// one clears it.
TEST(Pagekit, ViewWatchReloadsTheFileAsItChanges) {
  testing_support::TempDir dir;
  const fs::path source = dir.path() / "notes.txt";
  write_file(source, lines_of("first"));
  pty::Launch how = pty::launch("", false);
  const std::string path = source.string();
  how.body = [&path] {
    execl(PAGEKIT_PATH, "pagekit", "view", "--watch", path.c_str(), static_cast<char*>(nullptr));
    return 127;
  };
  pty::PtyRun term(how);
  ASSERT_TRUE(term.wait_first_frame());
  for (int i = 0; i < 5; ++i) term.send("\x1b[B");  // Down: line 6 at the top
  ASSERT_TRUE(term.pump_until([&] { return term.screen().row_text(1).starts_with("first line 6"); },
                              pty::Millis(5000)))
      << term.screen().text();

  save(source, lines_of("second"));
  EXPECT_TRUE(term.pump_until(
      [&] { return term.screen().row_text(1).starts_with("second line 6"); }, pty::Millis(5000)))
      << term.screen().text();

  write_file(source, "fine\nstill fine\nbell \x07 here\n");  // in place this time
  EXPECT_TRUE(term.pump_until(
      [&] {
        return term.screen().row_text(24).starts_with(
            "3:6: error: character U+0007 (a control character) is not in code page 437");
      },
      pty::Millis(5000)))
      << term.screen().row_text(24);
  EXPECT_TRUE(term.screen().row_text(1).starts_with("second line 6"));
  EXPECT_EQ(term.screen().cell(24, 0).bg, pty::Colour::indexed(1));  // VGA red is ANSI 1
  // A prompt on the status row is never painted over; once it closes, the message is back.
  term.send("n");
  ASSERT_TRUE(term.settle());
  EXPECT_TRUE(term.screen().row_text(24).starts_with("Enter line number:"))
      << term.screen().row_text(24);
  term.send("\x1b");
  ASSERT_TRUE(term.settle());
  EXPECT_TRUE(term.screen().row_text(24).starts_with("3:6: error:")) << term.screen().row_text(24);

  save(source, lines_of("third"));
  EXPECT_TRUE(term.pump_until(
      [&] {
        return term.screen().row_text(1).starts_with("third line 6") &&
               term.screen().row_text(24).find("Row=0006") != std::string::npos;
      },
      pty::Millis(5000)))
      << term.screen().text();

  term.send("\x1b");
  const auto exit = term.wait_exit(pty::Millis(5000));
  ASSERT_TRUE(exit);
  EXPECT_EQ(exit->describe(), "exit status 0");
}

}  // namespace
