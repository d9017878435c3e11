// One key script played twice, on the built program in a terminal and on the engine, compared at
// every step.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "console/key.h"
#include "e2e/key_encoding.h"
#include "pty/expected_screen.h"
#include "pty/pty_run.h"
#include "support/engine.h"

namespace e2e {

// The end-to-end tests name the expected screen's terms as their own.
using pty::difference;
using pty::Expectation;
using pty::Glyphs;
using pty::Palette;

struct Program {
  std::string name;
  std::string path;
  std::span<const std::uint8_t> image;
};
const Program& catalog();
// gtest names a program by its name in messages.
inline void PrintTo(const Program* p, std::ostream* os) { *os << p->name; }
const Program& purchase();

struct WindowSize {
  int rows = 25;
  int columns = 80;
};

// One thing the user does: bytes the terminal sends (in chunks, `gap` apart) and the PC
// keys the engine reads for them, and then, or instead, a new window size.
struct Step {
  std::string label;
  std::vector<std::string> chunks;
  std::vector<console::Key> keys;
  std::optional<WindowSize> resize;
  pty::Millis gap{5};
  bool compare = true;  // false while the terminal shows something else (the size notice)
};

// One step per key, in the family's encoding.
std::vector<Step> steps_for(const std::vector<console::Key>& keys, Family family = Family::kXterm);
// A step whose bytes are given as the terminal sends them.
Step raw(std::string label, std::vector<std::string> chunks, std::vector<console::Key> keys,
         pty::Millis gap = pty::Millis(5));
Step resize_to(int rows, int columns, bool compare = true);

class DualRun {
 public:
  DualRun(const Program& program, const pty::Launch& how, const Expectation& expect,
          std::vector<Step> steps);

  // The first frame, against the engine's first screen unless told otherwise.
  ::testing::AssertionResult start(bool compare_first = true);
  // Plays the next step and compares the screens after it.
  ::testing::AssertionResult next();
  // start, then every step; stops at the first difference. When the engine quit at
  // the end, the program must have ended too, with status 0.
  ::testing::AssertionResult play();

  bool done() const { return next_ == steps_.size(); }
  testing_support::Engine& engine() { return *engine_; }
  pty::PtyRun& terminal() { return *terminal_; }
  // The engine's screen after the steps played so far.
  const console::TextScreen& expected() const;
  // Whether the terminal shows that screen now, or within the patience; `after` names
  // the moment in messages.
  ::testing::AssertionResult compare(const std::string& after) const;
  // A terminal that draws through another program (tmux) may still be drawing when the
  // program is done: each comparison then waits up to `limit` for the screen to match.
  void set_patience(pty::Millis limit) { patience_ = limit; }

 private:
  std::vector<Step> steps_;
  Expectation expect_;
  std::unique_ptr<testing_support::Engine> engine_;
  std::vector<testing_support::Engine::Snapshot> snapshots_;
  std::unique_ptr<pty::PtyRun> terminal_;
  std::size_t next_ = 0;
  std::size_t keys_played_ = 0;
  pty::Millis patience_{0};
};

}  // namespace e2e
