// The peers' table: bytes and CPU time per press of each command, and Down's latency, side by side.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "bench/report.h"
#include "pty/reading_run.h"

namespace bench {

// One program's run through the script, by the name the table shows.
using NamedRun = std::pair<std::string, const pty::ReadingRun*>;

// Per command: bytes and CPU (µs) a press, for each run; then the whole run's bytes and CPU,
// and Down's latency median and 99th percentile (ms).
std::string peer_table(const std::string& document, const std::vector<NamedRun>& runs,
                       Format format);

// The median and the 99th percentile of a command's latencies, in µs; zero when it has none.
std::pair<double, double> latency_median_p99(const pty::ReadingRun& run,
                                             const std::string& command);

// The mean CPU time a press of the command took, in µs; negative when unknown.
double cpu_per_press(const pty::ReadingRun& run, const std::string& command);

}  // namespace bench
