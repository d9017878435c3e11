// The tmux benchmark: the catalog's reading run in a tmux pane, known by its answers or by $TMUX,
// beside less there.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "programs/images.h"
#include "pty/key_script.h"
#include "pty/pty_run.h"
#include "pty/tmux_terminal.h"
#include "publish/publish.h"
#include "support/temp_dir.h"

namespace {

using Millis = std::chrono::milliseconds;

// The pane's bytes by key: what the program wrote to tmux, which pipe-pane copies to a file.
struct PaneRun {
  std::size_t start = 0;  // the first frame
  struct Key {
    std::string command;
    std::size_t bytes = 0;
  };
  std::vector<Key> keys;
  std::size_t total = 0;
  std::string fault;  // empty when every wait ended in time
};

std::size_t size_of(const std::string& path) {
  std::error_code ignored;
  const auto n = std::filesystem::file_size(path, ignored);
  return ignored ? 0 : static_cast<std::size_t>(n);
}

// The copy goes through a `cat` that tmux feeds: its file has all the pane's bytes once its
// size holds still for a while.
std::size_t settled_size(const std::string& path, Millis quiet = Millis(30)) {
  std::size_t last = size_of(path);
  for (int k = 0; k < 100; ++k) {
    std::this_thread::sleep_for(quiet);
    const std::size_t now = size_of(path);
    if (now == last) return now;
    last = now;
  }
  return last;
}

// The reading run's keys for one side, each sent through the tmux client on the pty and
// waited for until the program in the pane has read it and is done.
PaneRun run_in_tmux(const std::string& program, bool tmux_variable,
                    const std::vector<pty::Step>& steps, bool pager) {
  PaneRun run;
  const testing_support::TempDir dir;
  const std::string capture = (dir.path() / "pane.out").string();
  pty::TmuxTerminal tmux("tmux-256color", tmux_variable);
  const pty::Launch how = tmux.launch(program,
                                      {{"TERM", "xterm-256color"},
                                       {"LANG", "C.UTF-8"},
                                       {"LC_ALL", "C.UTF-8"},
                                       {"LESSHISTFILE", "-"}},
                                      capture);
  pty::PtyRun terminal(how);
  if (!tmux.capture_pane_output()) {
    run.fault = "tmux did not start the pane's copy";
    return run;
  }
  if (!terminal.wait_first_frame()) run.fault = "no first frame within the time limit";
  run.start = settled_size(capture);
  std::size_t before = run.start;
  for (const pty::Step& step : steps) {
    for (const std::string& key : pager ? step.pager : step.viewer) {
      if (!terminal.running()) break;
      terminal.send(key);
      if (!terminal.settle(Millis(5000)) && run.fault.empty())
        run.fault = "no end of output within the time limit after " + step.command;
      const std::size_t now = settled_size(capture);
      run.keys.push_back({step.command, now - before});
      before = now;
    }
  }
  if (!terminal.wait_exit(Millis(5000)) && run.fault.empty())
    run.fault = "did not end after its last key";
  // The pane has closed: tmux ends the copy, whose last bytes are in once it has.
  run.total = settled_size(capture, Millis(100));
  return run;
}

// less on the same text as the pager benchmark's: publish's ANSI rendering, through a
// script that execs it.
std::string less_launcher(const testing_support::TempDir& dir, const document::Image& image) {
  const auto text = dir.path() / "catalog.ansi";
  std::ofstream(text, std::ios::binary) << publish::as_ansi(image, true);
  const auto script = dir.path() / "less-catalog";
  std::ofstream(script) << "#!/bin/sh\nexec less " << pty::kLessOptions << " '" << text.string()
                        << "'\n";
  chmod(script.c_str(), 0755);
  return script.string();
}

// Bytes a press of each command, in the script's order, for each run side by side.
void print_commands(const std::vector<const PaneRun*>& runs, bool markdown) {
  std::vector<std::string> commands;
  for (const PaneRun::Key& k : runs.front()->keys)
    if (std::find(commands.begin(), commands.end(), k.command) == commands.end())
      commands.push_back(k.command);
  std::printf(markdown
                  ? "| command | n | TMUX unset | TMUX set | less |\n|---|--:|--:|--:|--:|\n"
                  : "command              n  TMUX unset    TMUX set        less   (B a press)\n");
  const auto row = [markdown](const std::string& name, int n, const std::vector<double>& b) {
    std::printf(
        markdown ? "| %s | %d | %.0f | %.0f | %.0f |\n" : "%-18s %3d  %10.0f  %10.0f  %10.0f\n",
        name.c_str(), n, b[0], b[1], b[2]);
  };
  std::vector<double> start;
  for (const PaneRun* r : runs) start.push_back(static_cast<double>(r->start));
  row("start", 1, start);
  for (const std::string& command : commands) {
    std::vector<double> per_press;
    int n = 0;
    for (const PaneRun* r : runs) {
      std::size_t bytes = 0;
      n = 0;
      for (const PaneRun::Key& k : r->keys)
        if (k.command == command) bytes += k.bytes, ++n;
      per_press.push_back(n == 0 ? 0.0 : static_cast<double>(bytes) / n);
    }
    row(command, n, per_press);
  }
  std::printf("\n");
}

void print_keys(const char* who, const PaneRun& run) {
  std::printf("%s: start %zu B\n", who, run.start);
  for (const PaneRun::Key& k : run.keys)
    std::printf("  %-18s %6zu B\n", k.command.c_str(), k.bytes);
}

}  // namespace

int main(int argc, char** argv) {
  bool keys = false;
  bool markdown = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--keys") {
      keys = true;
    } else if (arg == "--markdown") {
      markdown = true;
    } else {
      std::fprintf(stderr, "usage: %s [--markdown] [--keys]\n", argv[0]);
      return 2;
    }
  }
  if (!pty::TmuxTerminal::available()) {
    std::printf("tmux: not installed, left out\n");
    return 0;
  }
  const testing_support::TempDir dir;
  const document::Image image(programs::catalog_image());
  const auto steps = pty::reading_script(image);
  const std::string less = less_launcher(dir, image);
  // The pane's TERM is tmux's own; without TMUX (ssh from inside tmux) tmux is known by its
  // answers, which the first frame goes out before.
  const PaneRun unset = run_in_tmux(CATALOG_PATH, false, steps, false);
  const PaneRun set = run_in_tmux(CATALOG_PATH, true, steps, false);
  const PaneRun pager = run_in_tmux(less, false, steps, true);
  int faults = 0;
  for (const auto& [who, run] :
       {std::pair{"catalog, TMUX unset", &unset}, {"catalog, TMUX set", &set}, {"less", &pager}}) {
    if (run->fault.empty()) continue;
    std::fprintf(stderr, "tmux (%s): %s\n", who, run->fault.c_str());
    ++faults;
  }
  if (keys) {
    print_keys("catalog, TMUX unset", unset);
    print_keys("catalog, TMUX set", set);
    print_keys("less", pager);
    std::printf("\n");
  }
  print_commands({&unset, &set, &pager}, markdown);
  std::printf(markdown ? "| tmux %s, pane TERM=tmux-256color, C.UTF-8 | pane bytes | less | × less "
                         "| target ≤ 0.8 × |\n|---|--:|--:|--:|---|\n"
                       : "tmux %s, pane TERM=tmux-256color, C.UTF-8: the bytes each program "
                         "writes to its pane, less %s on the same text\n",
              pty::TmuxTerminal::version().c_str(), pty::kLessOptions);
  for (const auto& [what, run] : {std::pair{"catalog, TMUX unset (known by its answers)", &unset},
                                  {"catalog, TMUX set", &set}}) {
    const double ratio =
        pager.total == 0 ? 0.0 : static_cast<double>(run->total) / static_cast<double>(pager.total);
    const char* verdict = run->total * 10 <= pager.total * 8 ? "holds" : "FAILS";
    std::printf(markdown ? "| %s | %zu | %zu | %.2f | %s |\n"
                         : "  %-44s %7zu B  less %7zu B  %.2f ×  ≤ 0.8 × %s\n",
                what, run->total, pager.total, ratio, verdict);
  }
  return faults == 0 ? 0 : 1;
}
