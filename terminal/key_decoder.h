// Turns the bytes a terminal sends into PC keys and replies; pure: bytes and time in, keys out.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <span>
#include <vector>

#include "console/key.h"
#include "terminal/key_tokenizer.h"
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

  // A key is ready: next() gives it without any more input.
  bool ready() const { return !ready_.empty(); }
  // Keys ready and bytes held: what has been read but not yet taken as keys.
  std::size_t backlog() const { return ready_.size() + tokens_.held(); }

  // What the terminal has answered so far; answers are never keys.
  const TerminalReports& reports() const { return reports_; }
  // How many answers to the status query (CSI 0 n) have come.
  int status_answers() const { return status_answers_; }

 private:
  // True when bytes are held back and the wait for them has passed by `now`.
  bool stalled(Millis now) const;
  // Maps the sequences the held-back bytes make; `stalled` settles what is unfinished.
  void drain(bool stalled);
  // The keys or the reply one sequence stands for.
  void take(const Sequence& s);

  KeyTokenizer tokens_;
  Millis last_input_{0};         // when the latest byte arrived
  std::optional<Millis> asked_;  // when the engine began to wait with no key ready
  std::deque<console::Key> ready_;
  TerminalReports reports_;
  int status_answers_ = 0;
};

}  // namespace terminal
