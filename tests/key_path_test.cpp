// The key path: the functions a key runs are linked into the section the terminal console
// warms as a key arrives, and the rest of the code is not.
#include "console/key_path.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "console/text_screen.h"
#include "terminal/colour.h"
#include "terminal/cursor_moves.h"
#include "viewer/screen_layout.h"

namespace {

#if defined(__ELF__)
// The bounds the console warms, so that a test of them is a test of what it prefetches.
bool on_key_path(const void* code) {
  const auto at = reinterpret_cast<std::uintptr_t>(code);
  const console::KeyPathBounds path = console::key_path_bounds();
  return at >= path.begin && at < path.end;
}

template <typename F>
const void* code_of(F* function) {
  return reinterpret_cast<const void*>(function);
}

TEST(KeyPath, HoldsWhatAKeyRunsFromEachLayer) {
  // A build that dropped the section would leave the bounds unset and warm nothing.
  const console::KeyPathBounds path = console::key_path_bounds();
  ASSERT_NE(path.begin, 0u);
  ASSERT_LT(path.begin, path.end);
  EXPECT_TRUE(on_key_path(code_of(&console::on_screen_part)));
  EXPECT_TRUE(on_key_path(code_of(&terminal::cup)));
  EXPECT_TRUE(on_key_path(code_of(&viewer::status_text)));
}

TEST(KeyPath, LeavesOutWhatAKeyDoesNotRun) {
  // Working out an SGR change anew is rare: the presenter remembers the changes it made.
  EXPECT_FALSE(on_key_path(code_of(&terminal::sgr_change)));
  EXPECT_FALSE(on_key_path(code_of(&terminal::colour_mode_for)));
}
#endif

}  // namespace
