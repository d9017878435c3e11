// The dual run: the engine's snapshots matched against the emulator after each step.
#include "e2e/dual_run.h"

#include <sys/wait.h>

#include <thread>

#include "programs/images.h"

namespace e2e {

// Plays one script of steps on the engine and on the built program in a terminal, and holds the
// two screens against each other. The constructor runs the engine through all the keys at once and
// keeps its snapshots; the program then gets its input step by step. keys_played_ links the two
// sides: next() raises it by the step's keys, expected() picks the snapshot by it, and once it
// reaches the snapshot count the engine has quit. start() comes before the first next().
const Program& catalog() {
  static const Program p{"catalog", CATALOG_PATH, programs::catalog_image()};
  return p;
}

const Program& purchase() {
  static const Program p{"purchase", PURCHASE_PATH, programs::purchase_image()};
  return p;
}

std::vector<Step> steps_for(const std::vector<console::Key>& keys, Family family) {
  std::vector<Step> out;
  // encode() throws for a key the family has no bytes for, so such a script fails while it is
  // being built.
  for (const console::Key k : keys) out.push_back(raw(key_name(k), {encode(k, family)}, {k}));
  return out;
}

Step raw(std::string label, std::vector<std::string> chunks, std::vector<console::Key> keys,
         pty::Millis gap) {
  Step s;
  s.label = std::move(label);
  s.chunks = std::move(chunks);
  s.keys = std::move(keys);
  s.gap = gap;
  return s;
}

// The step holds no keys, so the expected screen stays that of the step before. Rows come first in
// the arguments but last in the label: resize_to(24, 80) reads "resize to 80x24".
Step resize_to(int rows, int columns, bool compare) {
  Step s;
  s.label = "resize to " + std::to_string(columns) + "x" + std::to_string(rows);
  s.resize = WindowSize{rows, columns};
  s.compare = compare;
  return s;
}

DualRun::DualRun(const Program& program, const pty::Launch& how, const Expectation& expect,
                 std::vector<Step> steps)
    : steps_(std::move(steps)), expect_(expect) {
  engine_ = std::make_unique<testing_support::Engine>(
      std::vector<std::uint8_t>(program.image.begin(), program.image.end()));
  std::vector<console::Key> all;
  for (const Step& s : steps_) all.insert(all.end(), s.keys.begin(), s.keys.end());
  snapshots_ = engine_->snapshots(all);
  terminal_ = std::make_unique<pty::PtyRun>(how);
}

// Down then Esc, where Esc quits, gives snapshots 0 and 1: 0 is the screen before any key, 1 the
// one after Down, and with both keys played the count 2 is past the end.
const console::TextScreen& DualRun::expected() const {
  // Snapshot k is the wait for key k; past the last one the engine has quit.
  if (keys_played_ < snapshots_.size()) return snapshots_[keys_played_].screen;
  return engine_->console.screen();
}

::testing::AssertionResult DualRun::compare(const std::string& after) const {
  console::TextScreen want = expected();
  // Once the engine has quit, the program hands the terminal back with its cursor at the
  // start of the cleared status row, for the shell's prompt; the engine's stays above it.
  if (keys_played_ >= snapshots_.size()) want.set_cursor({console::kRows - 1, 0});
  std::string diff = difference(want, terminal_->screen(), expect_);
  if (!diff.empty() && patience_.count() > 0) {
    terminal_->pump_until([&] { return difference(want, terminal_->screen(), expect_).empty(); },
                          patience_);
    // Taken anew whether or not the wait succeeded, so a failure reports the last screen and not
    // the first mismatch.
    diff = difference(want, terminal_->screen(), expect_);
  }
  if (diff.empty()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "after " << after << ": " << diff;
}

::testing::AssertionResult DualRun::start(bool compare_first) {
  if (!terminal_->wait_first_frame())
    return ::testing::AssertionFailure() << "no first frame; the terminal shows:\n"
                                         << terminal_->screen().text();
  if (!compare_first) return ::testing::AssertionSuccess();
  return compare("start");
}

::testing::AssertionResult DualRun::next() {
  // Needs done() to be false, as the index is not checked.
  const Step& s = steps_[next_];
  const std::string after = "step " + std::to_string(next_) + " (" + s.label + ")";
  ++next_;
  for (std::size_t i = 0; i < s.chunks.size(); ++i) {
    if (i > 0) std::this_thread::sleep_for(s.gap);
    terminal_->send(s.chunks[i]);
  }
  if (s.resize) terminal_->resize(s.resize->rows, s.resize->columns);
  // A step of several keys passes over the snapshots between them: only the screen after its last
  // key is compared.
  keys_played_ += s.keys.size();
  if (!terminal_->settle()) return ::testing::AssertionFailure() << after << ": never settled";
  if (keys_played_ >= snapshots_.size() && terminal_->running()) {
    // The engine has quit: so must the program, at once.
    if (!terminal_->wait_exit(pty::Millis(2000)))
      return ::testing::AssertionFailure() << after << ": the engine quit, the program runs on";
  }
  if (keys_played_ < snapshots_.size() && !terminal_->running())
    return ::testing::AssertionFailure() << after << ": the program ended early, "
                                         << terminal_->wait_exit(pty::Millis(0))->describe();
  if (!s.compare) return ::testing::AssertionSuccess();
  return compare(after);
}

::testing::AssertionResult DualRun::play() {
  if (auto r = start(); !r) return r;
  while (!done())
    if (auto r = next(); !r) return r;
  // A script that leaves the engine waiting for a key passes with the program still running.
  if (keys_played_ >= snapshots_.size()) {
    const auto exit = terminal_->wait_exit(pty::Millis(2000));
    if (!exit) return ::testing::AssertionFailure() << "the program did not end";
    if (!WIFEXITED(exit->status) || WEXITSTATUS(exit->status) != 0)
      return ::testing::AssertionFailure() << "the program ended with " << exit->describe();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace e2e
