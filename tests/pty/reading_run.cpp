// The reading run: start, each key in turn, the exit and its peak memory.
#include "pty/reading_run.h"

#include <algorithm>

namespace pty {

pty::Launch terminal_launch(std::string program) {
  pty::Launch how;
  how.program = std::move(program);
  how.env = {{"TERM", "xterm-256color"},
             {"LANG", "C.UTF-8"},
             {"LC_ALL", "C.UTF-8"},
             {"LESSHISTFILE", "-"}};  // less keeps no search history in the user's home
  return how;
}

ReadingRun run_reading(const pty::Launch& how, const std::vector<Step>& steps, bool pager,
                       std::chrono::milliseconds rest) {
  ReadingRun run;
  OutputAuditor auditor;
  MeteredRun metered(how, rest);
  run.start = metered.start();
  run.start_audit = auditor.audit(run.start.output);
  if (!run.start.settled) run.fault = "no first frame within the time limit";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const Step& step = steps[i];
    for (const std::string& key : pager ? step.pager : step.viewer) {
      if (!metered.running()) break;
      // The exit key is the last: what the program held before it is its peak.
      if (const auto rss = metered.peak_rss_kb()) run.peak_rss_kb = rss;
      KeyRecord record;
      record.step = static_cast<int>(i);
      record.command = step.command;
      record.key = key;
      record.before = shoot(metered.screen());
      record.cost = metered.press(key);
      record.audit = auditor.audit(record.cost.output);
      record.after = shoot(metered.screen());
      if (!record.cost.settled && run.fault.empty())
        run.fault = "no end of output within the time limit after " + step.command;
      run.keys.push_back(std::move(record));
    }
  }
  if (const auto exit = metered.wait_exit(std::chrono::milliseconds(5000)))
    run.cpu = pty::cpu_time(exit->usage);
  else if (run.fault.empty())
    run.fault = "did not end after its last key";
  // Start-up time varies with what else the machine does: the figure is the median of
  // this run's start and four more, each ended once its first frame is in.
  std::vector<Micros> starts{run.start.latency};
  for (int k = 0; k < 4; ++k) {
    MeteredRun again(how);
    const KeyCost first = again.start();
    if (first.settled) starts.push_back(first.latency);
  }
  std::nth_element(starts.begin(), starts.begin() + starts.size() / 2, starts.end());
  run.start.latency = starts[starts.size() / 2];
  return run;
}

}  // namespace pty
