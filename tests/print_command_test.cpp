// Print: the prompt, the order of the file calls, the bytes written and the kept field.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "document/image.h"
#include "programs/images.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "viewer/command_loop.h"
#include "viewer/commands.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::copy;
using testing_support::operator+;
using testing_support::Engine;
using viewer::Reentry;
namespace keys = testing_support::keys;
using Keys = std::vector<console::Key>;

// The whole-loop tests send this key to start the command; the others call print below and need no
// T.
const console::Key kT = keys::typed('t');

// Runs the print command alone over the keys; the cursor starts off the field.
Reentry print(Engine& e, const Keys& ks) {
  // The keys are queued first because print_document reads them itself while it runs. Each list
  // passed here ends in Enter or Esc, the keys that end the prompt.
  e.console.push(ks);
  return viewer::print_document(e.state, 0);
}

// Forty lines, some of them coloured and wider than the screen, so that paging and
// moving right change the view.
std::vector<std::uint8_t> fixture() {
  std::string text = "~1EForty lines ~#1 with a label\n";
  for (int k = 2; k <= 40; ++k) {
    // The eighty dots alone fill the screen's 80 columns, so the words before them push each line
    // past the right edge and Right has somewhere to go.
    text += "line " + std::to_string(k) + " ~0Acoloured " + std::string(80, '.') + "\n";
  }
  return Engine::image_of(text);
}

std::string text_of(const document::Image& image) {
  // Turns the stored bytes into chars one for one, markup included, so they compare directly with
  // what was written.
  return {image.text().begin(), image.text().end()};
}

TEST(PrintCommand, PromptInTheClearedWindowAndTheFieldBehindIt) {
  Engine v(fixture());
  v.state.attribute = 0x1E;  // the window clear and the prompt take the current attribute
  // Set straight into the cells, as a name left by an earlier prompt would be.
  v.state.device_field.cells[0] = 'P';
  v.state.device_field.cells[1] = 'R';
  v.state.device_field.cells[2] = 'N';
  v.console.set_cursor({viewer::kStatusRow, 79});
  std::optional<console::TextScreen> shown;
  // The hook copies the screen when the command asks for a key, so the checks see the prompt while
  // it waits, not what is left after the return. If no key is read, shown stays empty and the
  // assertion below stops the test.
  v.console.on_read = [&] { shown = v.console.screen(); };
  print(v, {keys::kEnter});
  ASSERT_TRUE(shown);
  const console::TextScreen& s = *shown;

  auto row = [&](int r, int from, int to) {
    // Both ends are inclusive: columns 9 to 72 give 64 characters.
    std::string out;
    for (int c = from; c <= to; ++c) out += static_cast<char>(s.at(r, c).ch);
    return out;
  };
  auto attrs_are = [&](int r, int from, int to, std::uint8_t attr) {
    for (int c = from; c <= to; ++c) {
      if (s.at(r, c).attr != attr) return false;
    }
    return true;
  };
  const std::string blank(80, ' ');
  // The text index runs one ahead of the column: column 0 shows kCreditText[1] and column 78 shows
  // kCreditText[79]. Column 79 is not compared.
  for (int c = 0; c < 79; ++c) {  // the credit row, written again
    EXPECT_EQ(s.at(0, c), (console::Cell{viewer::kCreditText[c + 1], 0x0F})) << "column " << c;
  }
  EXPECT_EQ(row(1, 0, 79), blank);
  EXPECT_EQ(row(2, 0, 79), blank);
  // The sentence with its two leading blanks is 50 characters long, so 30 blanks fill the row.
  EXPECT_EQ(row(3, 0, 79), "  If you want to print the file enter LPT1 or LPT2" + blank.substr(50));
  EXPECT_EQ(row(4, 0, 79), blank);
  EXPECT_EQ(row(5, 0, 8), "  ENTER: ");
  // The field is 64 cells wide: three letters and 61 blanks.
  EXPECT_EQ(row(5, 9, 72), "PRN" + std::string(61, ' '));
  EXPECT_EQ(row(5, 73, 79), std::string(7, ' '));
  for (int r = 6; r <= viewer::kTextBottom; ++r) EXPECT_EQ(row(r, 0, 79), blank) << "row " << r;
  for (int r = viewer::kTextTop; r <= viewer::kTextBottom; ++r) {
    // Row 5 mixes two attributes, so it is checked in three pieces below.
    if (r == 5) continue;
    EXPECT_TRUE(attrs_are(r, 0, 79, 0x1E)) << "row " << r;
  }
  EXPECT_TRUE(attrs_are(5, 0, 8, 0x1E));
  EXPECT_TRUE(attrs_are(5, 9, 72, 0x70));
  EXPECT_TRUE(attrs_are(5, 73, 79, 0x1E));
  // The cursor waits on the field's first cell, not after the kept name.
  EXPECT_EQ(s.cursor(), (console::Position{5, 9}));
}

TEST(PrintCommand, FileCallsInOrder) {
  using Call = testing_support::RecordingFileService::Call;
  // Supplies the text length for the expected write calls; each case loads the same fixture.
  const Engine probe(fixture());
  const std::size_t n = probe.image.text_length();
  struct Case {
    std::string typed;
    bool create_succeeds;
    bool open_succeeds;
    std::vector<Call> calls;
  };
  // Create is tried first, and open gets the same name only when create fails. The recording
  // service hands out 11 from create and 12 from open, so the number in write and close shows
  // which one supplied the handle. When both fail, neither write nor close follows.
  const Case cases[] = {
      {"out.txt", true, true, {{"create", "out.txt"}, {"write", "", 11, n}, {"close", "", 11}}},
      {"out.txt",
       false,
       true,
       {{"create", "out.txt"}, {"open", "out.txt"}, {"write", "", 12, n}, {"close", "", 12}}},
      {"LPT1", false, false, {{"create", "LPT1"}, {"open", "LPT1"}}},
      {"", false, false, {{"create", ""}, {"open", ""}}},  // an empty name is passed on
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.typed + "\" create " + std::to_string(c.create_succeeds) + " open " +
                 std::to_string(c.open_succeeds));
    Engine v(fixture());
    v.files.create_succeeds = c.create_succeeds;
    v.files.open_succeeds = c.open_succeeds;
    EXPECT_EQ(print(v, keys::text(c.typed) + Keys{keys::kEnter}), Reentry::kFullRedraw);
    EXPECT_EQ(v.files.calls, c.calls);
    // Two calls mean that create and open both failed, so no bytes may arrive; the successful
    // cases make three or four.
    EXPECT_EQ(v.files.written.empty(), c.calls.size() <= 2);
    // The name stays in the field even when no file could be had.
    EXPECT_EQ(v.state.device_field.text(), c.typed);
  }
}

TEST(PrintCommand, EscMakesNoCallAndEmptiesTheField) {
  Engine v(fixture());
  // Esc has to clear this old character as well as the newly typed name.
  v.state.device_field.cells[0] = 'X';
  EXPECT_EQ(print(v, keys::text("LPT1") + Keys{keys::kEsc}), Reentry::kFullRedraw);
  EXPECT_TRUE(v.files.calls.empty());
  EXPECT_EQ(v.state.device_field.text(), "");
}

TEST(PrintCommand, NamesAreTheFieldTextAsEdited) {
  struct Case {
    Keys ks;
    std::string name;
  };
  // Right at the end of the text adds a space, so two of them between a and b give two spaces.
  // Left takes one back: Right, Right, Left leaves a single space. Of 66 typed letters the last
  // two find no room.
  const Case cases[] = {
      {keys::text("a") + Keys{keys::kRight, keys::kRight} + keys::text("b"), "a  b"},
      {keys::text("LPT1") + Keys{keys::kRight}, "LPT1 "},  // a space Right left at the end
      {Keys{keys::kRight, keys::kRight, keys::kLeft}, " "},
      {keys::text(std::string(66, 'n')), std::string(64, 'n')},  // all 64 cells
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("\"" + c.name + "\"");
    Engine v(fixture());
    print(v, c.ks + Keys{keys::kEnter});
    // Guards the index below; create is the first call, so its name is the field text before
    // anything else happens.
    ASSERT_FALSE(v.files.calls.empty());
    EXPECT_EQ(v.files.calls[0], (testing_support::RecordingFileService::Call{"create", c.name}));
  }
}

TEST(PrintCommand, WritesTheStoredTextWhole) {
  Engine v(fixture());
  print(v, keys::text("out") + Keys{keys::kEnter});
  EXPECT_EQ(std::string(v.files.written.begin(), v.files.written.end()), text_of(v.image));
}

// Each of the command's endings leaves the view, the status row and the whole screen
// as they were before T.
TEST(PrintCommand, TheViewComesBackAsItWas) {
  struct Case {
    std::string what;
    Keys ks;
    bool create_succeeds;
    bool open_succeeds;
  };
  const Case cases[] = {
      {"Esc", keys::text("abc") + Keys{keys::kEsc}, true, true},
      {"written", keys::text("abc") + Keys{keys::kEnter}, true, true},
      {"opened", keys::text("abc") + Keys{keys::kEnter}, false, true},
      {"both fail", keys::text("abc") + Keys{keys::kEnter}, false, false},
      {"empty name", Keys{keys::kEnter}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Engine v(fixture());
    v.files.create_succeeds = c.create_succeeds;
    v.files.open_succeeds = c.open_succeeds;
    // One snapshot is taken before each key and one after the last. The three leading keys
    // therefore give 4 plus the case's own: Esc after abc makes 8. The last one shows the screen
    // once the command has ended.
    const auto shots = v.snapshots(Keys{keys::kPgDn, keys::kRight, kT} + c.ks);
    ASSERT_EQ(shots.size(), 4 + c.ks.size());
    const auto& before = shots[2];  // waiting for T
    const auto& after = shots.back();
    // Proves that PgDn and Right moved the view; otherwise a command that reset it to the start
    // would pass too.
    EXPECT_NE(before.view, viewer::View{});
    EXPECT_EQ(after.view, before.view);
    EXPECT_TRUE(after.screen == before.screen);
  }
}

TEST(PrintCommand, TThenEnterPrintsToTheSameNameAgain) {
  Engine v(fixture());
  // Nothing is typed after the second T, so that name can come only from the kept field.
  v.snapshots(Keys{kT} + keys::text("copy.txt") + Keys{keys::kEnter, kT, keys::kEnter});
  std::vector<std::string> created;
  for (const auto& call : v.files.calls) {
    if (call.op == "create") created.push_back(call.name);
  }
  EXPECT_EQ(created, (std::vector<std::string>{"copy.txt", "copy.txt"}));
  // The recording service adds the second print's bytes to the first's.
  EXPECT_EQ(v.files.written.size(), 2u * v.image.text_length());
}

// The two programs' documents go out exactly as stored, markup and all: the header's text
// length in bytes (the figures themselves live in document_figures_test.cpp).
TEST(PrintCommand, TheRealDocumentsWriteTheirWholeText) {
  struct Case {
    std::string program;
    std::span<const std::uint8_t> image;
  };
  const Case cases[] = {
      {"catalog", programs::catalog_image()},
      {"purchase", programs::purchase_image()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    Engine v(copy(c.image));
    print(v, keys::text("LPT1") + Keys{keys::kEnter});
    const std::string written(v.files.written.begin(), v.files.written.end());
    EXPECT_EQ(written.size(), v.image.text_length());
    // A plain truth check keeps a failure from dumping both documents into the log.
    EXPECT_TRUE(written == text_of(v.image));
    // These markup codes would be missing from the output if the command wrote the text as
    // displayed.
    if (c.program == "catalog") {
      EXPECT_EQ(written.substr(0, 5), "~07\r\n");
      EXPECT_NE(written.find("~#1"), std::string::npos);
    }
  }
}

}  // namespace
