// Repeated runs: medians, key by key, of the times each run measured.
#include "bench/repeated_runs.h"

#include <charconv>
#include <optional>

#include "bench/median.h"

namespace bench {

pty::ReadingRun median_run(const std::vector<pty::ReadingRun>& runs) {
  if (runs.empty()) return {};
  for (const pty::ReadingRun& run : runs)
    if (!run.fault.empty()) return run;
  pty::ReadingRun out = runs.front();
  for (std::size_t k = 0; k < out.keys.size(); ++k) {
    std::vector<pty::Micros> latencies;
    std::vector<pty::Micros> cpu;
    for (const pty::ReadingRun& run : runs) {
      if (k >= run.keys.size()) continue;
      latencies.push_back(run.keys[k].cost.latency);
      if (run.keys[k].cost.cpu) cpu.push_back(*run.keys[k].cost.cpu);
    }
    out.keys[k].cost.latency = *median(latencies);
    // Unknown in one run (the program had exited), unknown in all.
    out.keys[k].cost.cpu = cpu.size() == runs.size() ? median(cpu) : std::nullopt;
  }
  std::vector<pty::Micros> cpu;
  std::vector<long> rss;
  for (const pty::ReadingRun& run : runs) {
    if (run.cpu) cpu.push_back(*run.cpu);
    if (run.peak_rss_kb) rss.push_back(*run.peak_rss_kb);
  }
  out.cpu = cpu.size() == runs.size() ? median(cpu) : std::nullopt;
  out.peak_rss_kb = rss.size() == runs.size() ? median(rss) : std::nullopt;
  return out;
}

std::optional<int> parse_runs(std::string_view text) {
  int n = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), n);
  if (error != std::errc() || end != text.data() + text.size() || n < 1 || n > 99)
    return std::nullopt;
  return n;
}

}  // namespace bench
