// Find and Continue: the match rules, the scan order, the upper-cased field and the view on a hit.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "document/markup_scanner.h"
#include "programs/images.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::copy;
using testing_support::operator+;
using testing_support::Engine;
using viewer::View;
namespace keys = testing_support::keys;

const console::Key kF = keys::typed('f');
const console::Key kC = keys::typed('c');

// F, the text typed into the field as it stands, Enter.
View find(Engine& e, std::string_view text) {
  e.run(std::vector{kF} + keys::text(text) + std::vector{keys::kEnter});
  return e.state.view;
}

View continue_find(Engine& e) {
  e.run({kC});
  return e.state.view;
}

// What the find field shows on screen when the prompt opens.
std::string prompt_shows(Engine& e) {
  const auto shots = e.snapshots({kF, keys::kEsc});
  EXPECT_EQ(shots.size(), 3u);
  std::string shown;
  for (int c = viewer::kFindFieldOrigin.column; c < viewer::kFindFieldOrigin.column + 63; ++c)
    shown += static_cast<char>(shots.at(1).screen.at(viewer::kStatusRow, c).ch);
  shown.erase(shown.find_last_not_of(' ') + 1);
  return shown;
}

// One search line behind a filler line: Find from the top scans line 0 from offset 1,
// which holds nothing, then line 1.
TEST(TextSearch, MatchRules) {
  struct Case {
    const char* line;
    const char* text;
    bool hit;
  };
  const Case cases[] = {
      {"a Widget here", "widget", true},
      {"WIDGET", "wIdGeT", true},
      {"aaab", "aab", true},                    // a failed candidate's bytes are tried again
      {"~07x", "~07", true},                    // markup is matched as raw bytes
      {"big ~0Fred~07 wid", "red wid", false},  // the colour code splits the phrase
      {"big ~0Fred~07 wid", "red~07 WID", true},
      {"ends ab", "abc", false},  // a match never runs into the next line
      {"", "a", false},
      {"{x}", "[x]", false},  // only a to z fold
      {"`", "@", false},
      {"[x]", "[X]", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line) + " / " + c.text);
    Engine e(Engine::image_of(std::string("x\n") + c.line + "\n"));
    EXPECT_EQ(find(e, c.text), (View{static_cast<std::int16_t>(c.hit ? 1 : 0), 0}));
  }
}

TEST(TextSearch, FieldIsUpperCasedWhateverTheOutcome) {
  Engine e(Engine::image_of("one\ntwo widget\nthree\n"));
  e.state.view.offset = 2;
  EXPECT_EQ(find(e, "nothing~here"), (View{0, 2}));
  EXPECT_EQ(e.state.find_length, 12);
  EXPECT_EQ(e.state.find_field.text(), "NOTHING~HERE");
  EXPECT_EQ(prompt_shows(e), "NOTHING~HERE");
  EXPECT_EQ(e.state.find_field.text(), "");  // that prompt ended with Esc
  EXPECT_EQ(e.state.find_length, 12);

  EXPECT_EQ(find(e, "Widget"), (View{1, 0}));
  EXPECT_EQ(prompt_shows(e), "WIDGET");
}

TEST(TextSearch, ContinueVisitsEachLineOnceInOrderAndWraps) {
  Engine e(Engine::image_of("abc at 0\nx\nxabc\nabc abc ABC\nx\nx\nx\naBc\nx\n"));
  // Line 0's hit is at offset 0 of the top line, so Find reaches it last.
  EXPECT_EQ(find(e, "abc"), (View{2, 0}));
  for (const std::int16_t line : {3, 7, 0, 2, 3}) EXPECT_EQ(continue_find(e), (View{line, 0}));
  EXPECT_EQ(testing_support::row_and_col(e.console), "0004,Col=001");
}

TEST(TextSearch, HitAtOffsetZeroOfTheTopLineComesLast) {
  Engine only_there(Engine::image_of("key\nx\nx\n"));
  EXPECT_EQ(find(only_there, "key"), (View{0, 0}));
  Engine also_below(Engine::image_of("key\nx\nx\nkey\n"));
  EXPECT_EQ(find(also_below, "key"), (View{3, 0}));
  // Repeating Find with the text at offset 1 or later of the top line stays there.
  Engine again(Engine::image_of("xkey\nkey\n"));
  EXPECT_EQ(find(again, "key"), (View{0, 0}));
}

// The top line is the last one visited, whole: the only hit there, before the offset
// (Find) or anywhere in it (Continue), is found on coming round to it.
TEST(TextSearch, OnlyHitOnTheTopLineIsFoundAfterTheWrap) {
  Engine e(Engine::image_of("x\nkey here\nx\n"));
  e.state.view = {1, 4};
  EXPECT_EQ(find(e, "key"), (View{1, 0}));
  e.state.view = {1, 4};
  EXPECT_EQ(continue_find(e), (View{1, 0}));
}

TEST(TextSearch, TopLineIsScannedPastTheOffset) {
  const std::string at50 = std::string(50, 'x') + "target";
  Engine past(Engine::image_of(at50 + "\nx\ntarget\n"));
  past.state.view = {0, 40};
  EXPECT_EQ(find(past, "target"), (View{0, 0}));
  EXPECT_EQ(testing_support::row_and_col(past.console), "0001,Col=001");

  const std::string at40 = std::string(40, 'x') + "target";
  Engine at_offset(Engine::image_of(at40 + "\nx\ntarget\n"));
  at_offset.state.view = {0, 40};
  EXPECT_EQ(find(at_offset, "target"), (View{2, 0}));

  // An empty top line has nothing past offset 0: the next line's hit comes first.
  Engine empty_top(Engine::image_of("\nkey\n"));
  EXPECT_EQ(find(empty_top, "key"), (View{1, 0}));
}

TEST(TextSearch, EscOrNothingTypedLeavesContinueWithNothing) {
  Engine e(Engine::image_of("x\nabc\nx\nabc\n"));
  EXPECT_EQ(continue_find(e), (View{0, 0}));  // no Find yet
  EXPECT_EQ(find(e, "abc"), (View{1, 0}));
  e.run(std::vector{kF} + keys::text("q") + std::vector{keys::kEsc});
  EXPECT_EQ(e.state.find_field.text(), "");
  EXPECT_EQ(e.state.find_length, 3);
  EXPECT_EQ(e.state.view, (View{1, 0}));
  EXPECT_EQ(continue_find(e), (View{1, 0}));
  // Enter on an empty field searches nothing and keeps the find length.
  EXPECT_EQ(find(e, ""), (View{1, 0}));
  EXPECT_EQ(e.state.find_length, 3);
  EXPECT_EQ(continue_find(e), (View{1, 0}));
}

TEST(TextSearch, SixtyThreeCharactersFillTheField) {
  std::string text;
  for (int k = 0; k < 63; ++k) text += static_cast<char>('a' + k % 26);
  std::string upper = text;
  std::transform(upper.begin(), upper.end(), upper.begin(),
                 [](char c) { return static_cast<char>(c - 0x20); });
  // Line 1 holds only the first 62 characters; line 2 holds all 63 amid other text.
  Engine e(Engine::image_of("x\n" + text.substr(0, 62) + "!\n" + "<" + upper + ">\n"));
  EXPECT_EQ(find(e, text + "zz"), (View{2, 0}));  // the two extra keys are dropped
  EXPECT_EQ(e.state.find_length, 63);
  EXPECT_EQ(e.state.find_field.text(), upper);
  EXPECT_EQ(continue_find(e), (View{2, 0}));  // the only line, found again on wrapping
}

TEST(TextSearch, ContinueFromTheLastLineGoesOnFromLineZero) {
  Engine e(Engine::image_of("key a\nx\nkey\nx\n"));
  EXPECT_EQ(find(e, "key"), (View{2, 0}));
  e.state.view.top_line = 3;
  EXPECT_EQ(continue_find(e), (View{0, 0}));
}

// Lines whose raw bytes hold `text`, a to z folded, by a plain search of each line.
std::vector<std::int16_t> lines_holding(const document::Image& image, std::string text) {
  auto fold = [](std::uint8_t b) { return b >= 'a' && b <= 'z' ? b - 0x20 : b; };
  std::vector<std::int16_t> out;
  for (int i = 0; i < image.line_count(); ++i) {
    const auto start = image.text().begin() + image.line_start(i);
    const auto end = image.text().begin() + image.line_end(image.line_start(i));
    const auto at = std::search(start, end, text.begin(), text.end(),
                                [&](std::uint8_t a, char b) { return fold(a) == fold(b); });
    if (at != end) out.push_back(static_cast<std::int16_t>(i));
  }
  return out;
}

// Repeated Continue on each real document: from the line Find gave, every line
// holding the text once, in document order, wrapping round to that line again.
TEST(TextSearch, ContinueWalksTheRealDocuments) {
  const std::pair<std::span<const std::uint8_t>, std::vector<std::string>> documents[] = {
      {programs::catalog_image(), {"~07", "~1F", "e", "~#"}},
      {programs::purchase_image(), {"~0F", "a", "order"}},
  };
  for (const auto& [image, texts] : documents) {
    for (const auto& text : texts) {
      SCOPED_TRACE(text);
      Engine e(copy(image));
      const auto expected = lines_holding(e.image, text);
      ASSERT_FALSE(expected.empty());
      const auto first = find(e, text).top_line;
      const auto at = std::find(expected.begin(), expected.end(), first);
      ASSERT_NE(at, expected.end()) << first;
      const std::size_t n = expected.size();
      std::vector<std::int16_t> visited, round;
      for (std::size_t k = 1; k <= n; ++k) {
        visited.push_back(continue_find(e).top_line);
        round.push_back(expected[(at - expected.begin() + k) % n]);
      }
      EXPECT_EQ(visited, round);
    }
  }
}

// Bytes that can be typed into the find field and are no markup.
bool is_plain(std::uint8_t b) { return b >= 0x20 && b < 0x7F && b != '~'; }

// A phrase that the catalogue splits with a colour code (up to four shown bytes before
// it, a letter among them, and up to four after) is not found by its shown text; the
// raw bytes with the code in them are.
TEST(TextSearch, ColourCodeSplitsAPhraseOfTheCatalogue) {
  Engine e(copy(programs::catalog_image()));
  const auto text = e.image.text();
  std::string shown, raw;
  for (std::size_t i = 1; i + 2 < text.size() && shown.empty(); ++i) {
    if (text[i] != '~' || !document::colour_code_at(text, i + 1)) continue;
    std::size_t from = i, to = i + 3;
    while (from > 0 && i - from < 4 && is_plain(text[from - 1])) --from;
    while (to < text.size() && to - (i + 3) < 4 && is_plain(text[to])) ++to;
    if (from > 0 && text[from - 1] == '~') continue;  // the code follows a label marker
    const std::string before(text.begin() + from, text.begin() + i);
    const std::string after(text.begin() + i + 3, text.begin() + to);
    if (after.empty() || std::none_of(before.begin(), before.end(), ::isalpha)) continue;
    if (lines_holding(e.image, before + after).empty()) {
      shown = before + after;
      raw = std::string(text.begin() + from, text.begin() + to);
    }
  }
  ASSERT_FALSE(shown.empty()) << "the catalogue splits no phrase with a colour code";
  SCOPED_TRACE(shown + " / " + raw);
  EXPECT_EQ(find(e, shown), (View{0, 0}));
  EXPECT_EQ(find(e, raw).top_line, lines_holding(e.image, raw).front());
}

}  // namespace
