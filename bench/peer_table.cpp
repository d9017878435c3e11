// The peers' table: the script's commands as rows, each program's bytes and CPU as columns.
#include "bench/peer_table.h"

#include <algorithm>
#include <cstdio>

namespace bench {
namespace {

// The buffer bounds the result to 31 characters; `decimals` fills the star in the format, so
// 12.345 with 1 gives 12.3.
std::string format_number(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace

// Both figures are in microseconds. Presses that brought no output are left out, and {0, 0} means
// that none remained. The rank is cut to a whole index: of ten sorted samples the median is index
// 5 and the 99 % figure index 9.
std::pair<double, double> latency_median_p99(const pty::ReadingRun& run,
                                             const std::string& command) {
  std::vector<long> us;
  for (const pty::KeyRecord& k : run.keys)
    if (k.command == command && !k.cost.output.empty()) us.push_back(k.cost.latency.count());
  if (us.empty()) return {0, 0};
  std::sort(us.begin(), us.end());
  const auto at = [&us](double q) {
    return static_cast<double>(
        us[std::min(us.size() - 1, static_cast<std::size_t>(q * us.size()))]);
  };
  return {at(0.5), at(0.99)};
}

// The mean in microseconds over every press of the command, with or without output. One press
// without a CPU reading makes the whole figure -1, as does a command never pressed, so the caller
// must test for a negative value.
double cpu_per_press(const pty::ReadingRun& run, const std::string& command) {
  long total = 0;
  int presses = 0;
  for (const pty::KeyRecord& k : run.keys) {
    if (k.command != command) continue;
    if (!k.cost.cpu) return -1;
    total += k.cost.cpu->count();
    ++presses;
  }
  return presses == 0 ? -1 : static_cast<double>(total) / presses;
}

std::string peer_table(const std::string& document, const std::vector<NamedRun>& runs,
                       Format format) {
  const bool md = format == Format::kMarkdown;
  std::string out;
  const auto row = [&](const std::vector<std::string>& cells) {
    std::string line = md ? "|" : "";
    for (std::size_t i = 0; i < cells.size(); ++i) {
      // A formatted cell is cut at 63 bytes, padding and Markdown bar included, so names and
      // figures have to stay short. In plain text the first column is set left and the others
      // right.
      char buf[64];
      std::snprintf(buf, sizeof buf, md ? " %s |" : (i == 0 ? "%-22s" : "%16s"), cells[i].c_str());
      line += buf;
    }
    out += line + "\n";
  };
  std::vector<std::string> head{document + ": B, CPU µs a press"};
  for (const auto& [name, run] : runs) head.push_back(name);
  row(head);
  if (md) {
    // One column for the commands and one right-aligned column for each run, to match the cells of
    // the heading row.
    std::string rule = "|---|";
    for (std::size_t i = 0; i < runs.size(); ++i) rule += "--:|";
    out += rule + "\n";
  }
  for (const std::string command : {"PgDn", "Home", "Down", "Up", "End"}) {
    std::vector<std::string> cells{command};
    for (const auto& [name, run] : runs) {
      std::size_t bytes = 0;
      int presses = 0;
      for (const pty::KeyRecord& k : run->keys)
        if (k.command == command) bytes += k.cost.output.size(), ++presses;
      const double cpu = cpu_per_press(*run, command);
      // A dash stands for a command the run never pressed, a question mark for unknown CPU time.
      // Three presses with 600 bytes in all and a mean of 150 µs give "200 B, 150".
      cells.push_back(presses == 0 ? "-"
                                   : format_number(static_cast<double>(bytes) / presses, 0) +
                                         " B, " + (cpu < 0 ? "?" : format_number(cpu, 0)));
    }
    row(cells);
  }
  std::vector<std::string> total{"whole run: B, CPU ms"};
  std::vector<std::string> latency{"Down: median, p99 ms"};
  for (const auto& [name, run] : runs) {
    // The sum begins with the start's output, which belongs to no command and so appears in none
    // of the rows above.
    std::size_t bytes = run->start.output.size();
    for (const pty::KeyRecord& k : run->keys) bytes += k.cost.output.size();
    total.push_back(std::to_string(bytes) + " B, " +
                    (run->cpu ? format_number(run->cpu->count() / 1000.0, 1) : "?"));
    const auto [median, p99] = latency_median_p99(*run, "Down");
    latency.push_back(format_number(median / 1000.0, 2) + ", " + format_number(p99 / 1000.0, 2));
  }
  row(total);
  row(latency);
  return out;
}

}  // namespace bench
