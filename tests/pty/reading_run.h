// One program run through the key script, with every key's cost and screens kept for the report.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "pty/key_script.h"
#include "pty/metered_run.h"
#include "pty/output_audit.h"

namespace pty {

// One key of the script as the terminal saw it.
struct KeyRecord {
  int step = 0;  // index of its step in the script
  std::string command;
  std::string key;
  KeyCost cost;
  OutputAudit audit;
  ScreenShot before;
  ScreenShot after;
};

struct ReadingRun {
  KeyCost start;  // its latency: the median of five starts
  OutputAudit start_audit;
  std::vector<KeyRecord> keys;      // in the order sent
  std::optional<long> peak_rss_kb;  // VmHWM after the last key before the exit
  std::optional<Micros> cpu;        // the whole run's CPU time, start and exit included
  std::string fault;                // empty when every wait ended in time
};

// Plays the viewer's keys (or with `pager`, less's) of each step on a fresh run of the
// program, each key `rest` after the program's last output at the least (MeteredRun). A step
// without keys for the side is skipped.
ReadingRun run_reading(const pty::Launch& how, const std::vector<Step>& steps, bool pager,
                       std::chrono::milliseconds rest = std::chrono::milliseconds(0));

// The environment both sides run in: an xterm with 16 colours in a UTF-8 locale.
pty::Launch terminal_launch(std::string program);

}  // namespace pty
