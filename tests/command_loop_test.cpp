// The command loop on real documents: first screen, ignored keys, the key reader, Quit.
#include <gtest/gtest.h>

#include "document/markup_scanner.h"
#include "programs/images.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::copy;
using testing_support::Engine;
using testing_support::repeat;
namespace keys = testing_support::keys;
using console::Scan;

const std::string kStatus =
    "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1a,\x1b,PgUp,PgDn,Home,End,Row=0001,Col=001 ";

TEST(CommandLoop, FirstScreenOfEachProgram) {
  for (const auto image : {programs::catalog_image(), programs::purchase_image()}) {
    Engine e(copy(image));
    EXPECT_FALSE(e.run({}));  // draws, then waits for a key
    const auto& s = e.console.screen();
    EXPECT_EQ(e.console.row(viewer::kStatusRow), kStatus);
    EXPECT_EQ(e.console.attrs(viewer::kStatusRow), repeat("0F", 80));
    EXPECT_EQ(e.console.attrs(0, 0, 78), repeat("0F", 79));
    EXPECT_EQ(s.cursor(), (console::Position{viewer::kStatusRow, 79}));
    for (int c = 0; c < 78; ++c) EXPECT_EQ(s.at(0, c).ch, viewer::kCreditText[c + 1]);
  }
}

TEST(CommandLoop, CatalogueFirstScreenShowsItsFirstLinesInTheirColours) {
  Engine e(copy(programs::catalog_image()));
  e.run({});
  // Line 0 is only "~07": an empty row. Rows 2.. show lines 1.. with markup hidden.
  EXPECT_EQ(e.console.row(1), std::string(80, ' '));
  for (int line = 1; line < viewer::kTextRows; ++line) {
    std::string shown = document::shown_cells(e.image.text(), e.image.line_start(line));
    shown.resize(80, ' ');
    EXPECT_EQ(e.console.row(line + 1), shown) << "line " << line;
  }
}

TEST(CommandLoop, KeysOutsideTheTableChangeNothing) {
  Engine e(copy(programs::catalog_image()));
  const std::vector<console::Key> ignored = {
      keys::kEnter,
      keys::kSpace,
      keys::typed('a'),
      keys::typed('Z'),
      keys::typed('1'),
      {Scan::kShiftF1, 0},
      {Scan::kCtrlF1, 0},
      {Scan::kAltF1, 0},
      {Scan::kF11, 0},
      {Scan::kCtrlLeft, 0},
      {Scan::kNone, 0x82} /* é */,
      keys::kIns,
      keys::kDel,
      keys::kTab,
      keys::kBackspace,
  };
  const auto snapshots = e.snapshots(ignored);
  ASSERT_EQ(snapshots.size(), ignored.size() + 1);
  for (const auto& s : snapshots) EXPECT_EQ(s.screen, snapshots.front().screen);
}

TEST(CommandLoop, LettersRunInEitherCaseAndWithCtrlOrAlt) {
  // PgDn moves; then T in its four forms would open the print prompt, here recorded by
  // the file service staying untouched and the view unchanged after Esc at the prompt.
  for (const console::Key k :
       {keys::typed('t'), keys::typed('T'), keys::ctrl('t'), keys::alt('t')}) {
    Engine e(copy(programs::catalog_image()));
    EXPECT_FALSE(e.run({keys::kPgDn, k, keys::kEsc}));
    EXPECT_EQ(e.state.view.top_line, 22);
    EXPECT_EQ(e.console.keys_read(), 3);
    EXPECT_TRUE(e.files.calls.empty());
  }
}

TEST(CommandLoop, EscLeavesTheDocumentOnScreen) {
  Engine e(copy(programs::catalog_image()));
  EXPECT_FALSE(e.run({}));
  const auto before = e.console.screen();
  Engine q(copy(programs::catalog_image()));
  EXPECT_TRUE(q.run({keys::kEsc}));
  const auto& s = q.console.screen();
  for (int r = 0; r < viewer::kStatusRow; ++r)
    for (int c = 0; c < 80; ++c) EXPECT_EQ(s.at(r, c), before.at(r, c));
  for (int c = 0; c < 80; ++c) EXPECT_EQ(s.at(viewer::kStatusRow, c), (console::Cell{' ', 0x07}));
  EXPECT_EQ(s.cursor(), viewer::kExitCursor);
}

}  // namespace
