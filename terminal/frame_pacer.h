// Keeps at most about one frame in flight to the terminal: frames wait while the ones before drain.
#pragma once

#include <cstddef>
#include <optional>

#include "terminal/key_decoder.h"

namespace terminal {

// Pure: times and byte counts in, decisions out. What the terminal has not yet drawn is
// known two ways. On a serial line the output queue (TIOCOUTQ) holds the bytes it has
// not sent. A pseudo-terminal's, and so any link's, stays empty, and only the terminal
// knows: the answer to
// a status query (DSR, CSI 5 n) comes once everything sent before it is processed. The
// query is asked only when frames come faster than the link is measured to carry them
// (the first frame and the answer to its queries give the rate), so an idle or slow
// typist, and any fast link, pays nothing.
class FramePacer {
 public:
  using Millis = KeyDecoder::Millis;
  // The longest a frame waits for the ones before beyond when the link's rate says they
  // are drawn, so that nothing wedges on a terminal that never reads or never answers.
  static constexpr Millis kLimit{1500};
  // How often a wait on the output queue looks again.
  static constexpr Millis kRecheck{10};

  // Whether a new frame may be made at `now`. `queued`: the bytes of output the terminal
  // has not read yet, when known.
  bool may_write(Millis now, std::optional<int> queued);
  // Whether may_write wants the output queue: only while no status query can tell (the
  // link's rate is not measured yet, or the terminal does not answer), or a frame already
  // waits on it. A pseudo-terminal's queue reads empty whatever its reader has left, so
  // with a terminal that answers, the system call would tell nothing.
  bool wants_queue() const { return !bytes_per_ms_ || !ask_ || held_since_.has_value(); }
  // A frame of `bytes` goes out at `now`; true when a status query is to follow it.
  bool wrote(Millis now, std::size_t bytes);
  // The answer to the start-up queries came: the first frame took this long to get there.
  void measured(Millis now);
  // The answer to the status query came: everything sent before it is drawn.
  void answered(Millis now);
  // A status query is out, its answer still to come.
  bool asking() const { return answer_due_.has_value(); }
  // When may_write could change without input; nothing while it has no reason to.
  std::optional<Millis> recheck(Millis now) const;

 private:
  std::optional<Millis> first_at_;      // when the first frame went
  std::size_t first_bytes_ = 0;         // and its size
  std::optional<double> bytes_per_ms_;  // the link's rate, once measured
  Millis drained_at_{0};                // when the frames written so far are drawn, by that rate
  std::optional<Millis> answer_due_;    // a status query is out, unanswered, until then
  std::optional<Millis> held_since_;    // a frame waits on the output queue
  bool ask_ = true;                     // the terminal answers status queries
};

}  // namespace terminal
