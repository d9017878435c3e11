// The key session: the xterm byte sequences of each key, and for less its own command keys.
#include "bench/key_session.h"

#include <algorithm>

#include "bench/ansi_document.h"
#include "viewer/screen_layout.h"

namespace bench {
namespace {

// less's horizontal scrolls, as ESC ( and ESC ) rather than arrows whose bytes depend on
// the keypad mode less puts the terminal in.
constexpr const char* kLessLeft = "\x1b(";
constexpr const char* kLessRight = "\x1b)";

constexpr const char* kLine = "150";
constexpr const char* kFind = "price";

// A prompt's keys: the key that opens it (if any), the text typed one key at a time, the
// key that ends it.
std::vector<std::string> typed(const std::string& open, const std::string& text,
                               const std::string& end) {
  std::vector<std::string> keys;
  if (!open.empty()) keys.push_back(open);
  for (const char c : text) keys.emplace_back(1, c);
  keys.push_back(end);
  return keys;
}

}  // namespace

std::vector<Step> session(const document::Image& image) {
  std::vector<Step> steps;
  const auto add = [&steps](std::string command, std::vector<std::string> viewer,
                            std::vector<std::string> pager, int times = 1) {
    for (int k = 0; k < times; ++k) steps.push_back({command, viewer, pager});
  };
  add("PgUp at the top", {xterm::kPgUp}, {"b"});
  add("Left at column 1", {xterm::kLeft}, {kLessLeft});
  add("Shift+F1", {xterm::kShiftF1}, {});

  // Enough presses to reach the last page: the top line of the last page over the step.
  const int last_top = std::max(0, viewer::last_top_line(image));
  add("PgDn", {xterm::kPgDn}, {" "}, (last_top + viewer::kPageStep - 1) / viewer::kPageStep);
  add("End", {xterm::kEnd}, {"G"});
  add("Home", {xterm::kHome}, {"g"});
  add("Down", {xterm::kDown}, {"j"}, 10);
  add("Up", {xterm::kUp}, {"k"}, 10);
  add("Right", {xterm::kRight}, {kLessRight}, 3);
  add("Left", {xterm::kLeft}, {kLessLeft}, 3);

  // A label jump puts the marker's line on top; less gets there by its line number.
  for (int f = 0; f < 10; ++f) {
    const char label = static_cast<char>('0' + (f + 1) % 10);
    const auto line = label_line(image, label);
    std::vector<std::string> pager;
    if (line) pager = typed("", std::to_string(*line + 1), "g");
    add(std::string("F").append(std::to_string(f + 1)), {xterm::kFunction[f]}, pager);
  }

  add("go to line", typed("N", kLine, xterm::kEnter), typed("", kLine, "g"));
  add("find", typed("F", kFind, xterm::kEnter), typed("/", kFind, xterm::kEnter));
  add("continue", {"C"}, {"n"}, 5);
  add("Esc", {xterm::kEsc}, {"q"});
  return steps;
}

}  // namespace bench
