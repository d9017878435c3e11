// The key script: the xterm byte sequences of each key, and for less its own command keys.
#include "pty/key_script.h"

#include <algorithm>

#include "viewer/screen_layout.h"

namespace pty {

std::vector<Step> reading_script(const document::Image& image) {
  std::vector<Step> steps;
  const auto add = [&steps](std::string command, std::vector<std::string> viewer,
                            std::vector<std::string> pager, int times = 1) {
    for (int k = 0; k < times; ++k) steps.push_back({command, viewer, pager});
  };
  // Enough presses to reach the last page: the top line of the last page over the step.
  const int last_top = std::max(0, viewer::last_top_line(image));
  add("PgDn", {xterm::kPgDn}, {" "}, (last_top + viewer::kPageStep - 1) / viewer::kPageStep);
  add("Home", {xterm::kHome}, {"g"});
  add("Down", {xterm::kDown}, {"j"}, 40);
  add("Up", {xterm::kUp}, {"k"}, 40);
  add("End", {xterm::kEnd}, {"G"});
  add("Home", {xterm::kHome}, {"g"});
  add("Esc", {xterm::kEsc}, {"q"});
  return steps;
}

}  // namespace pty
