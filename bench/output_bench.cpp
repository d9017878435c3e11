// The output benchmark: both programs beside less and other peers through one key script.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string_view>

#include "bench/frame_timing.h"
#include "bench/one_cpu.h"
#include "bench/peer_table.h"
#include "bench/peers.h"
#include "bench/repeated_runs.h"
#include "bench/report.h"
#include "bench/slow_link.h"
#include "programs/images.h"
#include "support/temp_dir.h"
#include "viewer/screen_layout.h"

namespace {

struct Subject {
  std::string name;
  std::string program;
  // A view only; the bytes belong to the programs' image functions and are not copied here.
  std::span<const std::uint8_t> image;
};

// The bytes with escapes and controls made visible, for reading a frame.
std::string visible(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    if (c == '\x1b') {
      // ESC is itself below 0x20, so it has to be tested before the general control branch, which
      // would show it as \x1b.
      out += "\\e";
    } else if (static_cast<unsigned char>(c) < 0x20) {
      // The test above casts to unsigned char because UTF-8 bytes from 0x80 up are negative where
      // char is signed and would pass for controls. A line feed comes out as \x0a, four characters
      // and the terminator.
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

// Prints one line for the start and one for each key. `dump` is compared with the command's name,
// so every press of that command also shows its bytes, and an empty `dump` selects no named
// command.
void print_keys(const std::string& who, const pty::ReadingRun& run, const std::string& dump) {
  std::printf("%s: start %zu B, %d cells, %.2f ms\n", who.c_str(), run.start.output.size(),
              run.start.change.cells, static_cast<double>(run.start.latency.count()) / 1000.0);
  for (const pty::KeyRecord& k : run.keys) {
    std::string shown;
    for (const char c : k.key) shown += c == '\x1b' ? std::string("ESC") : std::string(1, c);
    // A write count of -1 means that the run recorded none for this key.
    std::printf("  %-18s %-8s %6zu B %5d cells %5zu UTF-8 %7.2f ms writes %ld sgr %d idle %d\n",
                k.command.c_str(), shown.c_str(), k.cost.output.size(), k.cost.change.cells,
                k.cost.change.utf8_bytes, static_cast<double>(k.cost.latency.count()) / 1000.0,
                k.cost.writes.value_or(-1), k.audit.sgr, k.audit.idle_sgr);
    if (k.command == dump) std::printf("    %s\n", visible(k.cost.output).c_str());
  }
}

// Frame building in the process, for the capability sets that make different frames.
void print_frame_times(const std::string& name, const document::Image& image,
                       std::span<const std::uint8_t> bytes, bench::Format format) {
  const int last_top = std::max(0, viewer::last_top_line(image));
  // Division rounded up, so a last partial step still gets its PgDn: with a last top line of 45
  // and a step of 20, (45 + 19) / 20 gives 3 presses.
  const auto keys = bench::reading_keys((last_top + viewer::kPageStep - 1) / viewer::kPageStep);
  terminal::Capabilities plain;
  terminal::Capabilities all = plain;
  // Only these three flags differ between the two sets, so a difference between the two rows comes
  // from them.
  all.erase_in_background = all.erase_characters = all.repeat = true;
  const bool md = format == bench::Format::kMarkdown;
  std::printf(
      md ? "| %s: frame building | frames | first (µs) | mean (µs) | 99 %% (µs) | most (µs) |\n"
           "|---|--:|--:|--:|--:|--:|\n"
         : "%s: frame building       frames  first µs  mean µs  99 %% µs  most µs\n",
      name.c_str());
  for (const auto& [what, caps] : {std::pair{"no erase, no REP", plain}, {"erase and REP", all}}) {
    const bench::FrameTimes t = bench::time_frames(bytes, keys, caps, 20);
    const auto us = [](std::chrono::nanoseconds n) {
      return static_cast<double>(n.count()) / 1000.0;
    };
    // Both format strings take the same seven-part row in the same order, so a change to the
    // arguments has to be made in both.
    std::printf(md ? "| %s | %d | %.1f | %.1f | %.1f | %.1f |\n"
                   : "  %-24s %6d  %8.1f  %7.1f  %7.1f  %7.1f\n",
                what, t.frames, us(t.first), us(t.mean), us(t.p99), us(t.most));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  bench::Format format = bench::Format::kText;
  bool keys = false;
  bool with_peers = true;  // most, vim -R, nano -v, w3m and mcview beside less
  bool slow_link = true;   // the 9600-baud run
  bool one_cpu = true;     // the harness and every program on the CPU the benchmark starts on
  std::string dump;        // the command whose bytes --keys shows
  // Runs of each program, turn about: more than the usual few resolve smaller differences,
  // since a key's CPU moves by about a tenth from one run to the next.
  int run_count = bench::kRepeats;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--markdown") {
      format = bench::Format::kMarkdown;
    } else if (arg == "--no-peers") {
      with_peers = false;
    } else if (arg == "--no-slow-link") {
      slow_link = false;
    } else if (arg == "--any-cpu") {
      one_cpu = false;
    } else if (arg == "--keys") {
      keys = true;
    } else if (arg.starts_with("--runs=") && bench::parse_runs(arg.substr(7))) {
      run_count = *bench::parse_runs(arg.substr(7));
    } else if (arg.starts_with("--dump=")) {
      keys = true;
      dump = arg.substr(7);
    } else {
      std::fprintf(stderr,
                   "usage: %s [--markdown] [--keys] [--dump=COMMAND] [--no-peers] [--no-slow-link] "
                   "[--any-cpu] [--runs=1-99]\n",
                   argv[0]);
      return 2;
    }
  }
  const std::optional<int> cpu = one_cpu ? bench::run_on_one_cpu() : std::nullopt;
  const testing_support::TempDir dir;  // less's input, removed on every way out of main
  const Subject subjects[] = {{"catalog", CATALOG_PATH, programs::catalog_image()},
                              {"purchase", PURCHASE_PATH, programs::purchase_image()}};
  int faults = 0;
  std::printf(
      "80 x 25 pty, TERM=xterm-256color, C.UTF-8; less %s on the same text; each program %d "
      "times, turn about: times are medians of the runs; %s\n\n",
      pty::kLessOptions, run_count, bench::cpu_note(cpu).c_str());
  for (const Subject& s : subjects) {
    const document::Image image(s.image);
    const auto steps = pty::reading_script(image);
    // Side by side, turn about, so that a busy spell of the machine falls on both.
    std::vector<pty::ReadingRun> viewer_runs;
    std::vector<pty::ReadingRun> pager_runs;
    for (int i = 0; i < run_count; ++i) {
      viewer_runs.push_back(
          pty::run_reading(pty::terminal_launch(s.program), steps, false, bench::kRest));
      pager_runs.push_back(pty::run_reading(
          bench::launch_on(dir.path(), s.name, image, bench::less()), steps, true, bench::kRest));
    }
    const pty::ReadingRun viewer = bench::median_run(viewer_runs);
    const pty::ReadingRun pager = bench::median_run(pager_runs);
    for (const auto* run : {&viewer, &pager}) {
      if (run->fault.empty()) continue;
      std::fprintf(stderr, "%s (%s): %s\n", s.name.c_str(), run == &viewer ? "viewer" : "less",
                   run->fault.c_str());
      ++faults;
    }
    if (keys) {
      print_keys(s.name, viewer, dump);
      print_keys("less", pager, dump);
      std::printf("\n");
    }
    std::printf("%s\n%s\n", bench::comparison_table(s.name, viewer, pager, format).c_str(),
                bench::target_report(s.name, viewer, pager, format).c_str());
    print_frame_times(s.name, image, s.image, format);
    {
      // Every peer through the same script in this run; one that is not installed is left
      // out and named.
      std::vector<pty::ReadingRun> peer_runs;
      std::vector<std::string> names;
      for (const bench::Peer& peer : bench::peers()) {
        if (peer.name == "less" || !with_peers) continue;  // less ran above, beside the viewer
        if (!bench::installed(peer)) {
          std::printf("%s: not installed, left out\n", peer.name.c_str());
          continue;
        }
        std::vector<pty::ReadingRun> repeats;
        for (int i = 0; i < run_count; ++i)
          repeats.push_back(pty::run_reading(bench::launch_on(dir.path(), s.name, image, peer),
                                             bench::peer_script(steps, peer), false, bench::kRest));
        peer_runs.push_back(bench::median_run(repeats));
        names.push_back(peer.name);
        if (!peer_runs.back().fault.empty())
          std::printf("%s (%s): %s\n", s.name.c_str(), peer.name.c_str(),
                      peer_runs.back().fault.c_str());
      }
      std::vector<bench::NamedRun> runs{{s.name, &viewer}, {"less", &pager}};
      for (std::size_t i = 0; i < peer_runs.size(); ++i) runs.push_back({names[i], &peer_runs[i]});
      std::printf("%s\n", bench::peer_table(s.name, runs, format).c_str());
    }
  }
  if (slow_link) {
    // Keys faster than the link carries frames: the last screen is all the reader wants.
    const bench::SlowLinkRun r = bench::run_slow_link(CATALOG_PATH, 9600, 20, 20);
    if (!r.fault.empty()) {
      std::fprintf(stderr, "slow link: %s\n", r.fault.c_str());
      ++faults;
    } else {
      std::printf(
          "slow link, 9600 baud: %d keys (PgDn and PgUp) at 20 a second, %zu B; last key to "
          "last byte %s ms\n",
          r.keys, r.bytes,
          r.last_key_to_last_byte ? std::to_string(r.last_key_to_last_byte->count()).c_str() : "-");
    }
  }
  return faults == 0 ? 0 : 1;
}
