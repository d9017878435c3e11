// The frame pacer: when a frame may go, and when a status query goes with it.
#include "terminal/frame_pacer.h"

#include <algorithm>

#include "console/key_path.h"

namespace terminal {

CONSOLE_KEY_PATH bool FramePacer::may_write(Millis now, std::optional<int> queued) {
  if (answer_due_) {
    if (now < *answer_due_) return false;
    // No answer in all that time: ask no more, unless a late answer shows it does answer.
    answer_due_.reset();
    ask_ = false;
  }
  if (queued && *queued > 0) {
    if (!held_since_) held_since_ = now;
    if (now - *held_since_ < kLimit) return false;
  }
  held_since_.reset();
  return true;
}

CONSOLE_KEY_PATH bool FramePacer::wrote(Millis now, std::size_t bytes) {
  if (bytes == 0) return false;
  if (!first_at_) {
    first_at_ = now;
    first_bytes_ = bytes;
    return false;
  }
  if (!bytes_per_ms_) return false;
  const bool behind = now < drained_at_;  // the frames before are still on their way
  // Rounded up: a frame takes the link some time, however fast. Rounded by hand, as
  // std::ceil would link the maths library, whose pages add about 380 KB to a run.
  const double took = static_cast<double>(bytes) / *bytes_per_ms_;
  auto whole = static_cast<Millis::rep>(took);
  if (static_cast<double>(whole) < took) ++whole;
  drained_at_ = std::max(now, drained_at_) + Millis(whole);
  if (!behind || !ask_) return false;
  // The answer comes once the link has carried everything: wait that long, and then some.
  answer_due_ = std::max(now, drained_at_) + kLimit;
  return true;
}

void FramePacer::measured(Millis now) {
  if (!first_at_ || bytes_per_ms_) return;
  const auto took = std::max<Millis::rep>(1, (now - *first_at_).count());
  bytes_per_ms_ = static_cast<double>(first_bytes_) / static_cast<double>(took);
  drained_at_ = now;
}

void FramePacer::answered(Millis now) {
  // An answer after its wait ran out: the terminal answers, only slowly; ask it again.
  ask_ = true;
  answer_due_.reset();
  drained_at_ = now;
}

CONSOLE_KEY_PATH std::optional<FramePacer::Millis> FramePacer::recheck(Millis now) const {
  if (answer_due_) return *answer_due_;
  if (held_since_) return std::min(*held_since_ + kLimit, now + kRecheck);
  return std::nullopt;
}

}  // namespace terminal
