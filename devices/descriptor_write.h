// The one write loop of the device service: every byte, or an end the user can see coming.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "devices/write_cancel.h"

namespace devices {

enum class WriteEnd {
  kDone,       // every byte written
  kFailed,     // the system refused the rest (a full disk, a reader gone, ...)
  kAbandoned,  // no progress within the stall limit, or Esc
};

// How long a write may wait, and who may end the wait early.
struct Patience {
  // Time without a byte getting through before the write is given up; none: wait on.
  std::optional<std::chrono::milliseconds> stall_limit;
  WriteCancel* cancel = nullptr;  // Esc gives the write up at once
};

// Writes the bytes, going on after partial writes and EINTR. A descriptor that would
// block (O_NONBLOCK) is waited on with poll() beside the keyboard. SIGPIPE never ends
// the program here: a reader that has gone is an ordinary failure.
WriteEnd write_through(int fd, std::span<const std::uint8_t> bytes, const Patience& patience);

}  // namespace devices
