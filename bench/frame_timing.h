// Frame building timed in the process: the engine plays keys on a console whose frames a presenter
// builds.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <vector>

#include "console/key.h"
#include "terminal/capabilities.h"

namespace bench {

struct FrameTimes {
  int frames = 0;
  std::chrono::nanoseconds first{};  // the first frame, a full paint
  std::chrono::nanoseconds mean{};   // the frames after it
  std::chrono::nanoseconds p99{};    // 99 in 100 of them took no longer
  std::chrono::nanoseconds most{};
  std::size_t bytes = 0;  // all frames together
};

// Runs the viewer on `image` through `keys` (the last should quit) with the presenter
// building every frame for a terminal of `caps`, 80 x 25, `rounds` times over; each
// frame's building is timed on its own.
FrameTimes time_frames(std::span<const std::uint8_t> image, const std::vector<console::Key>& keys,
                       const terminal::Capabilities& caps, int rounds);

// The reading run's keys, and after it the label keys F1 to F10 and Home (jumps that
// shift the window), ending with Esc.
std::vector<console::Key> reading_keys(int pages);

}  // namespace bench
