// Turns the bytes a terminal sends into PC keys; pure: bytes and time in, keys out.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "console/key.h"

namespace terminal {

class KeyDecoder {
 public:
  using Millis = std::chrono::milliseconds;
  // How long a lone ESC waits for the rest of a sequence before it counts as Esc.
  static constexpr Millis kEscWait{30};

  // Bytes as read from the terminal, with the time they arrived.
  void feed(std::span<const std::uint8_t> bytes, Millis now);
  // The next complete key, if any; a pending ESC (or an unfinished sequence) that has
  // waited kEscWait by `now` is resolved here.
  std::optional<console::Key> next(Millis now);
  // When next() could yield a key without more input (a pending ESC's deadline).
  std::optional<Millis> deadline() const;

 private:
  // True when bytes are held back and no byte has come for kEscWait.
  bool stalled(Millis now) const;
  // Decodes the held-back bytes as far as they go; `stalled` settles what is unfinished.
  void drain(bool stalled);

  std::vector<std::uint8_t> pending_;  // the start of a key whose end has not come yet
  Millis last_input_{0};               // when the latest byte arrived
  bool swallowing_ = false;            // inside an over-long sequence, dropping its rest
  std::deque<console::Key> ready_;
};

}  // namespace terminal
