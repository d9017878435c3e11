// Scrolling and paging: the view changes, the clamp, and what each command redraws.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "programs/images.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::copy;
using testing_support::Engine;
namespace keys = testing_support::keys;

// The top line that puts a document's last line on row 23, from the document itself.
int last_top_of(const Engine& e) { return e.image.line_count() - viewer::kTextRows; }

// The Row digits of the status row for a top line.
std::string row_digits(int top_line) {
  const std::string digits = std::to_string(top_line + 1);
  return std::string(4 - digits.size(), '0') + digits;
}

// Runs the keys in one run of the engine and gives the view after each of them.
std::vector<viewer::View> views_after(Engine& e, const std::vector<console::Key>& ks) {
  std::vector<viewer::View> out;
  const auto snapshots = e.snapshots(ks);
  for (std::size_t k = 1; k < snapshots.size(); ++k) out.push_back(snapshots[k].view);
  return out;
}

// PgDn pages 22 lines on until the last page, which ends on the document's last line, and
// stays there.
TEST(Navigation, PagingThroughTheRealDocuments) {
  for (const auto image : {programs::catalog_image(), programs::purchase_image()}) {
    Engine e(copy(image));
    const int last_top = last_top_of(e);
    const int presses = last_top / viewer::kPageStep + 2;  // past the last page
    const auto pages = views_after(e, std::vector<console::Key>(presses, keys::kPgDn));
    for (int k = 0; k < presses; ++k) {
      EXPECT_EQ(pages[k].top_line, std::min(viewer::kPageStep * (k + 1), last_top)) << k;
    }
    EXPECT_EQ(e.console.row(viewer::kStatusRow).substr(viewer::kRowColumn, viewer::kRowDigits),
              row_digits(last_top));
  }
}

TEST(Navigation, EndShowsTheLastLineOnRow23AndDownStaysThere) {
  Engine e(copy(programs::catalog_image()));
  const auto s = e.snapshots({keys::kRight, keys::kEnd, keys::kDown});
  ASSERT_EQ(s.size(), 4u);
  const int last_top = last_top_of(e);
  EXPECT_EQ(s[2].view, (viewer::View{static_cast<std::int16_t>(last_top), 0}));
  EXPECT_EQ(s[3].view, s[2].view);
  EXPECT_EQ(s[3].screen, s[2].screen);  // Down at the end changes nothing
  EXPECT_EQ(e.console.row(viewer::kStatusRow).substr(viewer::kRowColumn, viewer::kRowDigits),
            row_digits(last_top));
  // Row 23 shows the last line, which is empty in the catalogue.
  EXPECT_EQ(e.console.row(viewer::kTextBottom), std::string(80, ' '));
  const auto last = e.image.line_start(e.image.line_count() - 1);
  EXPECT_EQ(e.image.line_end(last), last);
}

TEST(Navigation, SidewaysStepsAndTheirLimits) {
  Engine e(copy(programs::catalog_image()));
  const auto right = views_after(e, std::vector<console::Key>(52, keys::kRight));
  EXPECT_EQ(right[0].offset, 20);
  EXPECT_EQ(right[49].offset, 1000);
  EXPECT_EQ(right[50].offset, 1020);
  EXPECT_EQ(right[51].offset, 1020);
  EXPECT_EQ(e.console.row(viewer::kStatusRow).substr(viewer::kColColumn, viewer::kColDigits),
            "021");

  for (const auto& [from, key, to] : {std::tuple{15, keys::kLeft, 0},
                                      {1010, keys::kRight, 1020},
                                      {0, keys::kLeft, 0},
                                      {1020, keys::kLeft, 1000}}) {
    Engine one(Engine::image_of("a\n"));
    one.state.view.offset = static_cast<std::int16_t>(from);
    one.run({key});
    EXPECT_EQ(one.state.view.offset, to) << from;
  }
}

TEST(Navigation, LeftAtZeroStillRedraws) {
  Engine e(Engine::image_of("abc\n"));
  e.console.on_read = [&] {
    if (e.console.keys_read() == 0) {
      e.console.set_cursor({10, 10});
      e.console.write_char('#', 0x4F, 1);  // a mark only a redraw removes
      e.console.set_cursor({viewer::kStatusRow, 79});
    }
  };
  e.run({keys::kLeft});
  EXPECT_EQ(e.console.screen().at(10, 10), (console::Cell{' ', 0x07}));
}

TEST(Navigation, UpAndPgUpAtTheTopRewriteNothing) {
  Engine e(copy(programs::catalog_image()));
  console::TextScreen before;
  e.console.on_read = [&] {
    if (e.console.keys_read() == 0) {
      e.console.set_cursor({viewer::kStatusRow, 3});
      e.console.write_char('#', 0x4F, 1);  // not even the status row is rewritten
      e.console.set_cursor({viewer::kStatusRow, 79});
      before = e.console.screen();
    }
  };
  e.run({keys::kUp, keys::kPgUp});
  EXPECT_EQ(e.console.screen(), before);
  EXPECT_EQ(e.console.keys_read(), 2);
}

TEST(Navigation, PgUpClampsAndUsesTheOffset) {
  // 100 lines: the last top line is 77.
  struct Case {
    viewer::View from;
    console::Key key;
    viewer::View to;
  };
  const Case cases[] = {
      {{10, 40}, keys::kPgUp, {0, 40}},
      // Beyond the last top line (after a jump near the end): PgDn and End move back.
      {{95, 5}, keys::kPgDn, {77, 5}},
      {{95, 5}, keys::kEnd, {77, 0}},
      {{95, 0}, keys::kPgUp, {73, 0}},
      {{95, 0}, keys::kDown, {95, 0}},
      {{95, 0}, keys::kUp, {94, 0}},
      {{76, 0}, keys::kDown, {77, 0}},
  };
  for (const auto& c : cases) {
    Engine e(Engine::image_of(std::string(100, '\n')));
    e.state.view = c.from;
    e.run({c.key});
    EXPECT_EQ(e.state.view, c.to) << c.from.top_line << " key " << int(c.key.scan);
  }
}

TEST(Navigation, ShortDocumentsNeverMove) {
  Engine e(Engine::image_of("one\ntwo\nthree\n"));
  for (const auto& s : e.snapshots({keys::kPgDn, keys::kEnd, keys::kDown}))
    EXPECT_EQ(s.view.top_line, 0);
}

// A document of numbered lines, some of them coloured, to see what one-line scrolls draw.
std::string numbered(int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += "line " + std::to_string(k) + (k == 30 ? "~1F" : "") + "\n";
  return out;
}

TEST(Navigation, DownAndUpScrollTheWindowAndDrawOneLine) {
  Engine e(Engine::image_of(numbered(60)));
  const auto s = e.snapshots({keys::kDown, keys::kUp});
  ASSERT_EQ(s.size(), 3u);
  const auto& before = s[0].screen;
  const auto& down = s[1].screen;
  EXPECT_EQ(s[1].view.top_line, 1);
  for (int r = viewer::kTextTop; r < viewer::kTextBottom; ++r)
    for (int c = 0; c < 80; ++c) EXPECT_EQ(down.at(r, c), before.at(r + 1, c));
  EXPECT_EQ(down.at(23, 5).ch, '2');
  EXPECT_EQ(down.at(23, 6).ch, '3');
  EXPECT_EQ(down.at(viewer::kStatusRow, viewer::kRowColumn + viewer::kRowDigits - 1).ch,
            '2');  // Row=0002
  EXPECT_EQ(down.cursor(), (console::Position{viewer::kStatusRow, 79}));
  EXPECT_EQ(s[2].screen, before);
}

TEST(Navigation, ScrollsDrawWithTheAttributeTheLastDrawingLeft) {
  Engine e(Engine::image_of(numbered(60)));
  e.state.view.top_line = 8;  // rows show lines 8..30; line 30 ends by setting 0x1F
  const auto s = e.snapshots({keys::kUp, keys::kLeft});
  ASSERT_EQ(s.size(), 3u);
  EXPECT_EQ(s[0].attribute, 0x1F);
  // Line 7 comes in at the top in 0x1F, on a 0x1F fill.
  EXPECT_EQ(s[1].screen.at(1, 5), (console::Cell{'7', 0x1F}));
  EXPECT_EQ(s[1].screen.at(1, 79), (console::Cell{' ', 0x1F}));
  // A full redraw of the same view clears in 0x1F and draws every line in it, since
  // nothing before line 30 switches colour back.
  EXPECT_EQ(s[2].screen.at(1, 5), (console::Cell{'7', 0x1F}));
  EXPECT_EQ(s[2].screen.at(23, 0).attr, 0x1F);
}

TEST(Navigation, ScrollWithAnOffsetLeavesShortLinesBlank) {
  std::string text;
  for (int k = 0; k < 40; ++k)
    text += (k == 23 ? std::string(45, 'y') : std::string(10, 'x')) + "\n";
  Engine e(Engine::image_of(text));
  e.state.view.offset = 40;
  const auto s = e.snapshots({keys::kDown, keys::kDown});
  ASSERT_EQ(s.size(), 3u);
  // Line 23 enters on row 23 from its 41st byte; then line 24, shorter than the
  // offset, leaves row 23 blank.
  EXPECT_EQ(s[1].screen.at(23, 4).ch, 'y');
  EXPECT_EQ(s[1].screen.at(23, 5).ch, ' ');
  for (int c = 0; c < 80; ++c) EXPECT_EQ(s[2].screen.at(23, c), (console::Cell{' ', 0x07}));
}

TEST(Navigation, HomeAppliesTheStartColour) {
  // Home re-applies "~07" before the clear: the window's fill is 0x07 again.
  Engine catalog(copy(programs::catalog_image()));
  catalog.state.view = {100, 40};
  catalog.console.on_read = [&] { catalog.state.attribute = 0x1F; };
  catalog.run({keys::kHome});
  EXPECT_EQ(catalog.state.view, (viewer::View{0, 0}));
  EXPECT_EQ(catalog.console.attrs(1, 0, 0), "07");

  // The order form begins with an empty line: Home leaves the attribute alone.
  Engine form(copy(programs::purchase_image()));
  form.state.view.top_line = 50;
  form.console.on_read = [&] {
    if (form.console.keys_read() == 0) form.state.attribute = 0x1F;
  };
  form.run({keys::kHome});
  EXPECT_EQ(form.console.attrs(1, 0, 0), "1F");
}

}  // namespace
