// Down's latency beside its floor: the catalogue viewer and less through the reading script,
// and a stand-in (frame_echo) that only answers each key with a frame of a Down's size: at
// once; after the work a key costs the viewer; in two writes around that work, as less
// writes a line's frame; and after that work with the key waited for in poll(), as the
// viewer waits. Where the stand-in that answers at once is no faster than less, no program
// that sends its frame in one write can be.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bench/one_cpu.h"
#include "bench/peer_table.h"
#include "bench/peers.h"
#include "bench/repeated_runs.h"
#include "bench/report.h"
#include "programs/images.h"
#include "support/temp_dir.h"

namespace {

// About what the viewer spends from a Down's arrival to its frame's write on this kind of
// machine, so that "after" and "split" differ only in how the frame is written.
constexpr const char* kWorkUs = "20";

pty::Launch echo(std::vector<std::string> arguments) {
  pty::Launch how = pty::terminal_launch(FRAME_ECHO_PATH);
  how.arguments = std::move(arguments);
  return how;
}

}  // namespace

int main(int argc, char** argv) {
  bench::Format format = bench::Format::kText;
  int run_count = bench::kRepeats;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--markdown") {
      format = bench::Format::kMarkdown;
    } else if (arg.starts_with("--runs=") && bench::parse_runs(arg.substr(7))) {
      run_count = *bench::parse_runs(arg.substr(7));
    } else {
      std::fprintf(stderr, "usage: %s [--markdown] [--runs=1-99]\n", argv[0]);
      return 2;
    }
  }
  const std::optional<int> cpu = bench::run_on_one_cpu();
  const testing_support::TempDir dir;  // less's input
  const document::Image image(programs::catalog_image());
  const auto steps = pty::reading_script(image);
  struct Side {
    std::string name;
    pty::Launch how;
    bool pager;
    std::vector<pty::ReadingRun> runs;
  };
  std::vector<Side> sides{
      {"catalog", pty::terminal_launch(CATALOG_PATH), false, {}},
      {"less", bench::launch_on(dir.path(), "catalog", image, bench::less()), true, {}},
      {"echo", echo({"at-once"}), false, {}},
      {"echo+work", echo({"after", kWorkUs}), false, {}},
      {"echo split", echo({"split", kWorkUs}), false, {}},
      {"echo poll", echo({"poll", kWorkUs}), false, {}},
  };
  // Turn about, so that a busy spell of the machine falls on every side.
  for (int i = 0; i < run_count; ++i)
    for (Side& side : sides)
      side.runs.push_back(pty::run_reading(side.how, steps, side.pager, bench::kRest));
  std::vector<pty::ReadingRun> medians;
  medians.reserve(sides.size());
  int faults = 0;
  for (const Side& side : sides) {
    medians.push_back(bench::median_run(side.runs));
    if (medians.back().fault.empty()) continue;
    std::fprintf(stderr, "%s: %s\n", side.name.c_str(), medians.back().fault.c_str());
    ++faults;
  }
  std::vector<bench::NamedRun> named;
  for (std::size_t i = 0; i < sides.size(); ++i) named.push_back({sides[i].name, &medians[i]});
  std::printf(
      "80 x 25 pty, TERM=xterm-256color; the catalogue's reading script, each side %d times, "
      "turn about; %s\necho: frame_echo at-once; echo+work: after %s; echo split: split %s; "
      "echo poll: poll %s (µs)\n\n%s\n",
      run_count, bench::cpu_note(cpu).c_str(), kWorkUs, kWorkUs, kWorkUs,
      bench::peer_table("catalog", named, format).c_str());
  return faults == 0 ? 0 : 1;
}
