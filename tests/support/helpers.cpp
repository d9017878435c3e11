// The shared test helpers: copies, key lists, repeats and the status row's position.
#include "support/helpers.h"

#include "viewer/screen_layout.h"

namespace testing_support {

std::vector<std::uint8_t> copy(std::span<const std::uint8_t> bytes) {
  return {bytes.begin(), bytes.end()};
}

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Keys repeat(console::Key key, int n) { return Keys(static_cast<std::size_t>(n), key); }

std::string repeat(std::string_view text, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += text;
  return out;
}

std::string row_and_col(const ScriptConsole& console) {
  const int end = viewer::kColColumn + viewer::kColDigits;
  return console.row(viewer::kStatusRow).substr(viewer::kRowColumn, end - viewer::kRowColumn);
}

}  // namespace testing_support
