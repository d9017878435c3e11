// Golden screens of the engine: the first screen of each program, each prompt, and the page
// that shows the catalogue's one 81-cell line after Right.
#include "support/golden_screen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document/markup_scanner.h"
#include "programs/images.h"
#include "support/engine.h"
#include "support/helpers.h"

namespace {

using testing_support::Engine;
namespace keys = testing_support::keys;

// The screen the engine shows once it waits for a key after `keys`.
console::TextScreen shown_after(Engine& e, const std::vector<console::Key>& keys) {
  const auto shots = e.snapshots(keys);
  EXPECT_FALSE(shots.empty());
  return shots.empty() ? console::TextScreen{} : shots.back().screen;
}

std::string golden(const std::string& title, const console::TextScreen& screen) {
  return testing_support::golden_text(title, testing_support::golden_rows(screen), screen.cursor());
}

// The catalogue's line with more cells than the screen is wide.
int widest_line(const document::Image& image) {
  for (int i = 0; i < image.line_count(); ++i)
    if (document::shown_cells(image.text(), image.line_start(i)).size() > 80) return i;
  return -1;
}

TEST(GoldenScreens, ScreensAUserKnows) {
  struct Case {
    const char* name;
    const char* title;
    bool catalogue;
    std::vector<console::Key> keys;
  };
  const Case cases[] = {
      {"catalog-first", "catalog: the first screen", true, {}},
      {"purchase-first", "purchase: the first screen", false, {}},
      {"catalog-go-to-line",
       "catalog: the go-to-line prompt with 12 typed",
       true,
       {keys::typed('n'), keys::typed('1'), keys::typed('2')}},
      {"catalog-find",
       "catalog: the find prompt with \"disk\" typed",
       true,
       {keys::typed('f'), keys::typed('d'), keys::typed('i'), keys::typed('s'), keys::typed('k')}},
      {"purchase-print",
       "purchase: the print prompt with LPT1 typed",
       false,
       {keys::typed('t'), keys::typed('L'), keys::typed('P'), keys::typed('T'), keys::typed('1')}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine e(testing_support::copy(c.catalogue ? programs::catalog_image()
                                               : programs::purchase_image()));
    const std::string diff = testing_support::check_golden(TEST_SOURCE_DIR, c.name,
                                                           golden(c.title, shown_after(e, c.keys)));
    EXPECT_EQ(diff, "");
  }
}

// Right once on the page whose top line is the widest: its 81st cell comes into the last
// column.
TEST(GoldenScreens, WidestLineAfterRight) {
  Engine e(testing_support::copy(programs::catalog_image()));
  const int line = widest_line(e.image);
  ASSERT_GE(line, 0);
  e.state.view = {static_cast<std::int16_t>(line), 0};
  const auto screen = shown_after(e, {keys::kRight});
  EXPECT_EQ(
      testing_support::check_golden(
          TEST_SOURCE_DIR, "catalog-wide-line-right",
          golden("catalog: line " + std::to_string(line + 1) + " at the top, after Right", screen)),
      "");
}

}  // namespace
