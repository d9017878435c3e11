// The slow link: the viewer on a pty read at 9600 baud, with keys typed faster than that.
#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace bench {

struct SlowLinkRun {
  int keys = 0;
  std::size_t bytes = 0;  // all the program sent after its first frame
  // From the last key sent to the last byte of output read.
  std::optional<std::chrono::milliseconds> last_key_to_last_byte;
  std::string fault;  // empty when it ran to the end
};

// Starts `program` on an 80 x 25 pty read at `baud` / 10 bytes a second through libvterm,
// which answers the program's status queries (DSR, CPR) as a terminal does once it has
// read everything before them; waits for the first frame, types `pairs` PgDn and PgUp pairs
// at `keys_per_second`, then Esc, and times the output's end.
SlowLinkRun run_slow_link(const std::string& program, int baud, int pairs, int keys_per_second);

}  // namespace bench
