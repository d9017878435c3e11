// The web console: only changed rows painted, once per wait, and the cursor where the engine
// puts it; the viewer runs on it unchanged.
#include "web/web_console.h"

#include <gtest/gtest.h>

#include "console/pc_keys.h"
#include "fake_page.h"
#include "web/row_markup.h"

namespace web {
namespace {

using web_testing::FakePage;

TEST(WebConsole, PaintsChangedRowsOnlyWhenItWaits) {
  FakePage page;
  page.events = {{.text = "ArrowDown"}, {.text = "Shift"}, {.text = "ArrowUp"}, {.text = "x"}};
  WebConsole console(page);
  console.set_cursor({3, 4});
  console.write_char('A', 0x1E, 2);
  console.write_char('B', 0x07, 1);  // over the first A: nothing is painted in between
  EXPECT_TRUE(page.painted.empty());

  EXPECT_EQ(console.read_key(), console::kDownKey);
  ASSERT_EQ(page.painted.size(), 25u);  // the first wait paints every row
  Row row3;
  row3[4] = {'B', 0x07};
  row3[5] = {'A', 0x1E};
  EXPECT_EQ(page.painted[3].second, row_markup(row3));
  EXPECT_EQ(page.cursors, (std::vector<console::Position>{{3, 4}}));

  // Nothing changed: the next wait paints nothing; a key the viewer has no use for (Shift)
  // is waited past without painting either.
  page.painted.clear();
  EXPECT_EQ(console.read_key(), console::kUpKey);
  EXPECT_TRUE(page.painted.empty());
  EXPECT_EQ(page.waits, 3);

  console.set_cursor({24, 0});
  console.write_char('z', 0x70, 80);
  EXPECT_EQ(console.read_key(), console::typed_key('x'));
  ASSERT_EQ(page.painted.size(), 1u);
  EXPECT_EQ(page.painted[0].first, 24);
  EXPECT_EQ(page.cursors.back(), (console::Position{24, 0}));
}

TEST(WebConsole, PasteGivesItsKeysBeforeTheNextWait) {
  FakePage page;
  page.events = {{.kind = PageEvent::Kind::kPaste, .text = "ab"}};
  WebConsole console(page);
  EXPECT_EQ(console.read_key(), (console::Key{console::Scan::kNone, 'a'}));
  EXPECT_EQ(console.read_key(), (console::Key{console::Scan::kNone, 'b'}));
  EXPECT_EQ(page.waits, 1);
}

}  // namespace
}  // namespace web
