// The key path: the code a key runs from its arrival to its frame's write, kept in one
// section that the terminal console brings into the cache as the key arrives.
#pragma once

#include <cstdint>

// Between keys the reader is idle and the key path's code leaves the cache. A key then
// runs a few hundred cold code lines one miss after another, since the processor fetches
// instructions in order; that, more than its instructions, is what a key's time in the
// program follows. Prefetched as data at the key's arrival, the same lines come in side by
// side, and the instruction fetches find them near. Functions marked CONSOLE_KEY_PATH are
// placed in the section; the linker names its bounds.
#if defined(__ELF__)
#define CONSOLE_KEY_PATH [[gnu::section("console_key_path")]]
extern "C" {
// Weak: a program that has no function on the key path has no section, and nothing to warm.
[[gnu::weak]] extern const char __start_console_key_path[];
[[gnu::weak]] extern const char __stop_console_key_path[];
}
#else
#define CONSOLE_KEY_PATH
#endif

namespace console {

// Where the key path's code lies: [begin, end), both 0 in a program without the section.
struct KeyPathBounds {
  std::uintptr_t begin = 0;
  std::uintptr_t end = 0;
};

inline KeyPathBounds key_path_bounds() noexcept {
#if defined(__ELF__)
  // As addresses: the bounds are two symbols, not one array.
  return {reinterpret_cast<std::uintptr_t>(__start_console_key_path),
          reinterpret_cast<std::uintptr_t>(__stop_console_key_path)};
#else
  return {};
#endif
}

// Brings the key path's code into the cache; a hint that costs a fraction of a
// microsecond when the lines are there already.
inline void warm_key_path() noexcept {
  constexpr std::uintptr_t kCacheLine = 64;
  const KeyPathBounds path = key_path_bounds();
  for (std::uintptr_t at = path.begin; at < path.end; at += kCacheLine)
    __builtin_prefetch(reinterpret_cast<const void*>(at));
}

}  // namespace console
