// std::ranges::all_of for the web build's libc++ 14 (Debian's emscripten), which lacks it;
// force-included there only, so the engine compiles unchanged. Newer libc++ has its own.
#pragma once

#include <algorithm>
#include <iterator>
#include <version>

#if defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 15000
namespace std::ranges {
inline constexpr auto all_of = [](const auto& range, auto predicate) {
  return std::all_of(std::begin(range), std::end(range), predicate);
};
}  // namespace std::ranges
#endif
