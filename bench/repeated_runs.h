// Repeated runs of one program through the same script, taken as one run of typical times.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>
#include <vector>

#include "pty/reading_run.h"

namespace bench {

// How many times each program goes through the script: CPU times of a press vary from run to
// run with what else the machine does, by more than the differences measured.
inline constexpr int kRepeats = 5;

// Every program sleeps as long before each key as less does, which marks no frame's end and
// so is waited for until its output has been quiet that long. One rest for every benchmark
// whose latencies are set side by side.
inline constexpr std::chrono::milliseconds kRest = pty::MeteredRun::kQuiet;

// The runs as one: the first run's keys, bytes, screens and audits (the same in every run of
// a program, unless a run failed), with each key's latency and CPU time, the whole run's CPU
// time and the peak memory the median of the runs'. A run with a fault makes the result's.
pty::ReadingRun median_run(const std::vector<pty::ReadingRun>& runs);

// The N of a --runs=N option's value: 1 to 99; nothing for anything else.
std::optional<int> parse_runs(std::string_view text);

}  // namespace bench
