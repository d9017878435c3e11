// The median of a benchmark's samples: the upper middle of an even count, always a sample.
#pragma once

#include <algorithm>
#include <cstddef>
#include <optional>
#include <vector>

namespace bench {

// Nothing when there are no samples.
template <typename T>
std::optional<T> median(std::vector<T> samples) {
  if (samples.empty()) return std::nullopt;
  const auto middle = samples.begin() + static_cast<std::ptrdiff_t>(samples.size() / 2);
  std::nth_element(samples.begin(), middle, samples.end());
  return *middle;
}

}  // namespace bench
