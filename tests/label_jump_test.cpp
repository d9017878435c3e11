// The label jump: the marker scan's rules, the wrap-around order, and the catalogue's menu.
#include "viewer/label_jump.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "programs/images.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::copy;
using testing_support::Engine;
namespace keys = testing_support::keys;
using console::Scan;

TEST(MarkerScan, Rules) {
  struct Case {
    const char* line;
    int from;
    std::optional<int> tilde;  // offset of the marker's tilde for label '1'
  };
  const Case cases[] = {
      {"~#1", 0, 0},
      {"abcde~#1", 0, 5},
      {"~07~#1 text", 0, 3},       // a colour code does not hide a marker
      {"~#", 0, std::nullopt},     // cut by the CR
      {"~#2~#1", 0, 3},            // a marker for another label, then one for '1'
      {"~#~#1", 0, std::nullopt},  // the marker takes the second tilde as its label
      {"~#~#1", 2, 2},             // unless the scan starts on it
      {"~~#1", 0, std::nullopt},   // escaped tilde, then the text "#1"
      {"~~#1", 1, 1},              // unless the scan starts on the second tilde
      {"~#1", 1, std::nullopt},    // started past the marker's tilde
      {"ab~", 0, std::nullopt},
      {"#1 ~# 1", 0, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.line << " from " << c.from);
    const auto bytes = Engine::image_of(std::string(c.line) + "\n");
    const document::Image image(bytes);
    const auto hit = viewer::scan_marker(image, static_cast<std::uint16_t>(c.from), '1');
    ASSERT_EQ(hit.has_value(), c.tilde.has_value());
    if (hit) {
      EXPECT_EQ(*hit, *c.tilde);
    }
  }
}

// The view after one F1 from a given view, on a fixture document.
viewer::View after_f1(std::string_view text, viewer::View from) {
  Engine e(Engine::image_of(text));
  e.state.view = from;
  e.run({keys::f(1)});
  return e.state.view;
}

TEST(LabelJump, WrapAroundOrder) {
  // Two markers for label 1 at lines 1 and 3.
  const std::string two = "top\n~#1\nmiddle\n  ~#1 again\nend\n";
  EXPECT_EQ(after_f1(two, {0, 0}), (viewer::View{1, 0}));
  EXPECT_EQ(after_f1(two, {1, 0}), (viewer::View{3, 2}));  // presses alternate
  EXPECT_EQ(after_f1(two, {3, 2}), (viewer::View{1, 0}));  // wrapping from the end
  // A marker in the top line at or before the offset comes last; one after it first.
  const std::string own = "ab~#1 and ~#1\nother ~#1\n";
  EXPECT_EQ(after_f1(own, {0, 2}), (viewer::View{0, 10}));
  EXPECT_EQ(after_f1(own, {0, 10}), (viewer::View{1, 6}));
  EXPECT_EQ(after_f1("x ~#1\n", {0, 2}), (viewer::View{0, 2}));  // the only one: stays
  // The only marker, before the offset of the top line: reached on coming round to it.
  EXPECT_EQ(after_f1("x\nab~#1 x\nother\n", {1, 3}), (viewer::View{1, 2}));
  // An empty top line is skipped at once; the next line's marker at offset 0 wins.
  EXPECT_EQ(after_f1("\n~#1\n", {0, 0}), (viewer::View{1, 0}));
  // The top line with H + 1 bytes or fewer: nothing of it first.
  EXPECT_EQ(after_f1("a~#1\nb\n", {0, 1}), (viewer::View{0, 1}));
  // No marker anywhere: the view stays.
  EXPECT_EQ(after_f1("~#2\nplain\n", {1, 0}), (viewer::View{1, 0}));
}

TEST(LabelJump, OffsetShiftsEveryLineAndShowsInCol) {
  Engine e(Engine::image_of("01234~#1rest\nabcdefghij\n"));
  e.run({keys::f(1)});
  EXPECT_EQ(e.state.view, (viewer::View{0, 5}));
  EXPECT_EQ(testing_support::row_and_col(e.console), "0001,Col=006");
  EXPECT_EQ(e.console.row(1).substr(0, 5), "rest ");
  EXPECT_EQ(e.console.row(2).substr(0, 5), "fghij");
}

TEST(LabelJump, CatalogueMenuKeys) {
  const std::vector<console::Key> modified = {
      {Scan::kShiftF1, 0}, {Scan::kCtrlF1, 0}, {Scan::kAltF1, 0}};
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    Engine e(copy(programs::catalog_image()));
    const auto s = e.snapshots({keys::f(n), keys::f(n), modified[0], modified[1], modified[2]});
    ASSERT_EQ(s.size(), 6u);
    const auto line = s[1].view.top_line;
    const std::uint8_t label = n == 10 ? '0' : static_cast<std::uint8_t>('0' + n);
    // The marker stands at offset 0 of that line.
    EXPECT_EQ(e.image.at(e.image.line_start(line)), '~');
    EXPECT_EQ(e.image.at(e.image.line_start(line) + 1), '#');
    EXPECT_EQ(e.image.at(e.image.line_start(line) + 2), label);
    EXPECT_EQ(s[1].view.offset, 0);
    char row[8];
    std::snprintf(row, sizeof row, "%04d", line + 1);
    EXPECT_EQ(testing_support::row_and_col(e.console), std::string(row) + ",Col=001");
    EXPECT_EQ(s[2].view, s[1].view);  // each label occurs once: the view stays
    for (int k = 3; k < 6; ++k) EXPECT_EQ(s[k].screen, s[2].screen);
  }
}

TEST(LabelJump, OrderFormHasNoMarkersButRedraws) {
  Engine e(copy(programs::purchase_image()));
  e.state.view = {30, 20};
  // A mark left at each wait that only a full redraw can remove.
  int redrawn = 0;
  e.console.on_read = [&] {
    const auto cursor = e.console.get_cursor();
    if (e.console.keys_read() > 0 && e.console.screen().at(12, 12).attr != 0x4F) ++redrawn;
    e.console.set_cursor({12, 12});
    e.console.write_char('#', 0x4F, 1);
    e.console.set_cursor(cursor);
  };
  for (int n = 1; n <= 10; ++n) e.console.push(keys::f(n));
  e.run({});
  EXPECT_EQ(e.state.view, (viewer::View{30, 20}));
  EXPECT_EQ(redrawn, 10);
}

TEST(LabelJump, KeysReachTheMarkersTheRendererHides) {
  // The same fixture the kit's check reads: only '~#2' is a marker a key reaches.
  std::ifstream file(TEST_SOURCE_DIR "/fixtures/marker_grammar.txt");
  std::stringstream text;
  text << file.rdbuf();
  ASSERT_FALSE(text.str().empty());
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    Engine e(Engine::image_of(text.str()));
    e.run({keys::f(n)});
    EXPECT_EQ(e.state.view, (n == 2 ? viewer::View{4, 0} : viewer::View{0, 0}));
    if (n == 1) {
      EXPECT_EQ(e.console.row(2).substr(0, 6), "#1 the");
    }
  }
}

}  // namespace
