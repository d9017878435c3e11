// The key session: the xterm byte sequences of each key, and for less its own command keys.
#include "bench/key_session.h"

#include <algorithm>

#include "bench/ansi_document.h"

namespace bench {
namespace {

constexpr const char* kPgUp = "\x1b[5~";
constexpr const char* kPgDn = "\x1b[6~";
constexpr const char* kHome = "\x1b[H";
constexpr const char* kEnd = "\x1b[F";
constexpr const char* kUp = "\x1b[A";
constexpr const char* kDown = "\x1b[B";
constexpr const char* kRight = "\x1b[C";
constexpr const char* kLeft = "\x1b[D";
constexpr const char* kShiftF1 = "\x1b[1;2P";
constexpr const char* kFunction[10] = {"\x1bOP",   "\x1bOQ",   "\x1bOR",   "\x1bOS",   "\x1b[15~",
                                       "\x1b[17~", "\x1b[18~", "\x1b[19~", "\x1b[20~", "\x1b[21~"};
constexpr const char* kEnter = "\r";
constexpr const char* kEsc = "\x1b";
// less's horizontal scrolls, as ESC ( and ESC ) rather than arrows whose bytes depend on
// the keypad mode less puts the terminal in.
constexpr const char* kLessLeft = "\x1b(";
constexpr const char* kLessRight = "\x1b)";

constexpr int kPageStep = 22;
constexpr int kWindowRows = 23;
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
  add("PgUp at the top", {kPgUp}, {"b"});
  add("Left at column 1", {kLeft}, {kLessLeft});
  add("Shift+F1", {kShiftF1}, {});

  // Enough presses to reach the last page: the top line of the last page over the step.
  const int last_top = std::max(0, image.line_count() - kWindowRows);
  add("PgDn", {kPgDn}, {" "}, (last_top + kPageStep - 1) / kPageStep);
  add("End", {kEnd}, {"G"});
  add("Home", {kHome}, {"g"});
  add("Down", {kDown}, {"j"}, 10);
  add("Up", {kUp}, {"k"}, 10);
  add("Right", {kRight}, {kLessRight}, 3);
  add("Left", {kLeft}, {kLessLeft}, 3);

  // A label jump puts the marker's line on top; less gets there by its line number.
  for (int f = 0; f < 10; ++f) {
    const char label = static_cast<char>('0' + (f + 1) % 10);
    const auto line = label_line(image, label);
    std::vector<std::string> pager;
    if (line) pager = typed("", std::to_string(*line + 1), "g");
    add(std::string("F").append(std::to_string(f + 1)), {kFunction[f]}, pager);
  }

  add("go to line", typed("N", kLine, kEnter), typed("", kLine, "g"));
  add("find", typed("F", kFind, kEnter), typed("/", kFind, kEnter));
  add("continue", {"C"}, {"n"}, 5);
  add("Esc", {kEsc}, {"q"});
  return steps;
}

}  // namespace bench
