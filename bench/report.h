// The benchmark's report: per-command figures of the viewer beside less's, and the targets.
#pragma once

#include <string>
#include <vector>

#include "pty/reading_run.h"

namespace bench {

// The figures of one command of the script, summed over its presses and keys.
struct CommandFigures {
  std::string command;
  int presses = 0;
  int keys = 0;
  std::size_t bytes = 0;
  pty::Change change;
  std::optional<long> writes;  // unknown when a key ended the program
  pty::Micros latency{};       // summed over the keys that sent anything
  int timed_keys = 0;
  pty::Micros latency_max{};
};

std::vector<CommandFigures> command_figures(const pty::ReadingRun& run);

enum class Format { kText, kMarkdown };

// The side-by-side table for one document: start-up, each command, totals, peak memory.
std::string comparison_table(const std::string& document, const pty::ReadingRun& viewer,
                             const pty::ReadingRun& pager, Format format);

// Each target with "holds" or "FAILS" and the figures behind it, less's beside them.
std::string target_report(const std::string& document, const pty::ReadingRun& viewer,
                          const pty::ReadingRun& pager, Format format);

}  // namespace bench
