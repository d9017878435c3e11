// Turns the bytes a terminal sends into PC keys; pure: bytes and time in, keys out.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "console/key.h"

namespace console {

class KeyDecoder {
 public:
  using Millis = std::chrono::milliseconds;
  // How long a lone ESC waits for the rest of a sequence before it counts as Esc.
  static constexpr Millis kEscWait{30};

  // Bytes as read from the terminal, with the time they arrived.
  void feed(std::span<const std::uint8_t> bytes, Millis now);
  // The next complete key, if any; a pending ESC (or an unfinished sequence) that has
  // waited kEscWait by `now` is resolved here.
  std::optional<Key> next(Millis now);
  // When next() could yield a key without more input (a pending ESC's deadline).
  std::optional<Millis> deadline() const;

 private:
  std::vector<std::uint8_t> pending_;
  Millis pending_since_{0};
  std::deque<Key> ready_;
};

}  // namespace console
