// Turns the bytes a terminal sends into PC keys; pure: bytes and time in, keys out.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "console/key.h"
#include "terminal/terminal_reports.h"

namespace terminal {

class KeyDecoder {
 public:
  using Millis = std::chrono::milliseconds;
  // How long a lone ESC waits for the rest of a sequence before it counts as Esc. The wait
  // runs from when the engine asks for a key with nothing left to read, or from the latest
  // byte if that came later (docs/terminal-input.md says why 100 ms).
  static constexpr Millis kEscWait{100};
  // A bracketed paste whose end mark has not come after this long without input is over:
  // keys count as keys again, so a lost end mark cannot take Esc away.
  static constexpr Millis kPasteGap{1000};

  // Bytes as read from the terminal, with the time they arrived.
  void feed(std::span<const std::uint8_t> bytes, Millis now);
  // The next complete key, if any. The engine asks at `now`, with every byte the terminal
  // has sent so far fed: when no key is ready the wait starts here, and bytes held back
  // for longer than the wait are settled (a pending ESC becomes Esc).
  std::optional<console::Key> next(Millis now);
  // When next() could yield a key without more input (a pending ESC's deadline).
  std::optional<Millis> deadline() const;

  // What the terminal has answered so far; answers are never keys.
  const TerminalReports& reports() const { return reports_; }

 private:
  // True when bytes are held back and the wait for them has passed by `now`.
  bool stalled(Millis now) const;
  // Decodes the held-back bytes as far as they go; `stalled` settles what is unfinished.
  void drain(bool stalled);
  // Inside a bracketed paste: the text as typed characters, up to the end mark. Returns
  // how many bytes from `at` it used, or nothing when it needs more bytes.
  std::optional<std::size_t> paste(std::size_t at, bool stalled);
  bool holding() const { return !pending_.empty() || swallowing_ || pasting_; }

  std::vector<std::uint8_t> pending_;  // the start of a key whose end has not come yet
  Millis last_input_{0};               // when the latest byte arrived
  std::optional<Millis> asked_;        // when the engine began to wait with no key ready
  bool swallowing_ = false;            // inside an over-long sequence, dropping its rest
  bool pasting_ = false;               // between a bracketed paste's marks
  std::deque<console::Key> ready_;
  TerminalReports reports_;
};

}  // namespace terminal
