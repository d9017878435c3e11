// Find over whole ranges of the text: on seeded random documents, views and search texts, Find
// and Continue land where a plain line-by-line scan in the wrap-around order says they must,
// in the 16-bit image and in wide ones with and without a search index.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "document/image.h"
#include "document/image_builder.h"
#include "document/search_index.h"
#include "support/engine.h"
#include "viewer/commands.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::Engine;
using viewer::View;

std::uint8_t fold(std::uint8_t b) { return b >= 'a' && b <= 'z' ? b - 0x20 : b; }

// The line-by-line reference: the top line from one byte past the offset (Find only, where
// the line has that byte), the lines after it, then the lines from the first to the top line;
// in each line the first place the folded text matches, within the line.
std::optional<View> reference(const std::vector<std::string>& lines, View view,
                              const std::string& text, bool past_offset) {
  const int top = view.top_line;
  const auto in_line = [&](int line, std::size_t from) -> std::optional<View> {
    const std::string& l = lines[line];
    for (std::size_t at = from; at + text.size() <= l.size(); ++at) {
      std::size_t k = 0;
      while (k < text.size() && fold(l[at + k]) == static_cast<std::uint8_t>(text[k])) ++k;
      if (k == text.size()) return View{static_cast<std::int16_t>(line), 0};
    }
    return std::nullopt;
  };
  const int first = view.offset + 1;
  if (past_offset && first >= 0 && static_cast<int>(lines[top].size()) > first)
    if (auto hit = in_line(top, first)) return hit;
  for (int line = top + 1; line < static_cast<int>(lines.size()); ++line)
    if (auto hit = in_line(line, 0)) return hit;
  for (int line = 0; line <= top; ++line)
    if (auto hit = in_line(line, 0)) return hit;
  return std::nullopt;
}

// The layouts Find reads: the 16-bit image, and wide ones without an index and with one of
// blocks small enough that hits fall in first, last and middle blocks and on their edges, and
// slots few enough that most blocks pass by a hash's collision.
struct Layout {
  const char* name;
  bool wide;
  int block_lines;  // 0: no index
  int slots;
  friend void PrintTo(const Layout& layout, std::ostream* out) { *out << layout.name; }
};
constexpr Layout kLayouts[] = {
    {"16-bit", false, 0, 0},
    {"wide without an index", true, 0, 0},
    {"wide, a line a block, 1024 slots", true, 1, 1024},
    {"wide, 3 lines a block, 4 slots", true, 3, 4},
    {"wide, 7 lines a block, 2 slots", true, 7, 2},
    {"wide as the kit writes it", true, document::kSearchBlockLines, document::kSearchSlots},
};

std::vector<std::uint8_t> image_in(const Layout& layout, const std::string& lf_text) {
  if (!layout.wide) return Engine::image_of(lf_text);
  auto bytes = document::build_image_as(testing_support::crlf(lf_text), document::Layout::kWide);
  const document::Image image(bytes);
  std::vector<std::size_t> starts;
  for (int i = 0; i < image.entry_count(); ++i) starts.push_back(image.line_start(i));
  const auto index =
      layout.block_lines == 0
          ? std::vector<std::uint8_t>{}
          : document::build_search_index(image.text(), starts, layout.block_lines, layout.slots);
  bytes.resize(bytes.size() - image.after_table().size());
  bytes.insert(bytes.end(), index.begin(), index.end());
  return bytes;
}

class FindScan : public testing::TestWithParam<Layout> {};

// Bytes above 0x7F and markup bytes are text to the search as any other; a-z fold, nothing else.
TEST_P(FindScan, HitsAsALineByLineScanFindsThem) {
  const Layout& layout = GetParam();
  std::mt19937 random(20261218);
  const std::string alphabet = "abAB~#1 \xb3\xe1";
  const std::string searched = "ABab1 ~\xb3\xe1";
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<std::string> lines(1 + pick(trial % 2 == 0 ? 12 : 40));
    std::string text;
    for (auto& line : lines) {
      for (int k = pick(9); k > 0; --k) line += alphabet[pick(static_cast<int>(alphabet.size()))];
      text += line + "\n";
    }
    std::string wanted;
    for (int k = 1 + pick(3); k > 0; --k)
      wanted += searched[pick(static_cast<int>(searched.size()))];
    for (auto& c : wanted) c = static_cast<char>(fold(static_cast<std::uint8_t>(c)));
    const View view{static_cast<std::int16_t>(pick(static_cast<int>(lines.size()))),
                    static_cast<std::int16_t>(pick(10) - 2)};
    const bool past_offset = pick(2) == 0;
    SCOPED_TRACE("trial " + std::to_string(trial) + ": '" + wanted + "' from " +
                 std::to_string(view.top_line) + "," + std::to_string(view.offset) +
                 (past_offset ? " by Find" : " by Continue") + " in:\n" + text);

    Engine e(image_in(layout, text));
    ASSERT_EQ(e.image.layout() == document::Layout::kWide, layout.wide);
    ASSERT_EQ(e.image.search_index().empty(), layout.block_lines == 0);
    e.state.view = view;
    for (std::size_t k = 0; k < wanted.size(); ++k)
      e.state.find_field.cells[k] = static_cast<std::uint8_t>(wanted[k]);
    if (past_offset) {
      e.console.set_cursor({viewer::kStatusRow, 79});
      e.console.push({testing_support::keys::kEnter});
      viewer::find_text(e.state, 0);
    } else {
      e.state.find_length = static_cast<std::uint16_t>(wanted.size());
      viewer::continue_find(e.state, 0);
    }
    EXPECT_EQ(e.state.view, reference(lines, view, wanted, past_offset).value_or(view));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, FindScan, testing::ValuesIn(kLayouts),
                         [](const testing::TestParamInfo<Layout>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name))
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           return name;
                         });

}  // namespace
