// Find over whole ranges of the text: on seeded random documents, views and search texts, Find
// and Continue land where a plain line-by-line scan in the wrap-around order says they must.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>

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

TEST(FindScan, HitsAsALineByLineScanFindsThem) {
  std::mt19937 random(20261218);
  const std::string alphabet = "abAB~#1 ";
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  for (int trial = 0; trial < 400; ++trial) {
    std::vector<std::string> lines(1 + pick(12));
    std::string text;
    for (auto& line : lines) {
      for (int k = pick(9); k > 0; --k) line += alphabet[pick(static_cast<int>(alphabet.size()))];
      text += line + "\n";
    }
    std::string wanted;
    for (int k = 1 + pick(3); k > 0; --k) wanted += "ABab1 "[pick(6)];
    for (auto& c : wanted) c = static_cast<char>(fold(static_cast<std::uint8_t>(c)));
    const View view{static_cast<std::int16_t>(pick(static_cast<int>(lines.size()))),
                    static_cast<std::int16_t>(pick(10) - 2)};
    const bool past_offset = pick(2) == 0;
    SCOPED_TRACE("trial " + std::to_string(trial) + ": '" + wanted + "' from " +
                 std::to_string(view.top_line) + "," + std::to_string(view.offset) +
                 (past_offset ? " by Find" : " by Continue") + " in:\n" + text);

    Engine e(Engine::image_of(text));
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

}  // namespace
