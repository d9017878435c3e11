// The large-document benchmark: start-up, End, go to line and find on a 400-line and a
// 9,999-line document, the viewer built by pagekit beside less on the same text.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "bench/median.h"
#include "bench/one_cpu.h"
#include "bench/peers.h"
#include "document/image.h"
#include "kit/check.h"
#include "pty/key_script.h"
#include "pty/metered_run.h"
#include "pty/reading_run.h"
#include "publish/publish.h"
#include "support/engine.h"
#include "support/large_document.h"
#include "support/temp_dir.h"
#include "viewer/commands.h"
#include "viewer/screen_layout.h"

namespace {

namespace fs = std::filesystem;
using pty::Micros;

constexpr int kRuns = 15;
const char* const kMeasures[] = {"start-up", "End", "go to line", "find, last line",
                                 "find, absent"};
constexpr int kMeasureCount = 5;

// -1 µs where there is no sample.
pty::Micros median_of(const std::vector<pty::Micros>& s) {
  return bench::median(s).value_or(pty::Micros(-1));
}

// One subject's figures on one document: kRuns fresh runs, per measure. The median is the
// figure; the fastest run shows the cost with the least of the shared machine's noise in it.
// The program's own CPU time for the key tells its work from the pty's and the emulator's.
struct Figures {
  std::vector<pty::Micros> samples[kMeasureCount];
  std::vector<pty::Micros> cpu[kMeasureCount];
  pty::Micros median(int m) const { return median_of(samples[m]); }
  pty::Micros median_cpu(int m) const { return median_of(cpu[m]); }
  void add(int m, const pty::KeyCost& cost) {
    samples[m].push_back(cost.latency);
    if (cost.cpu) cpu[m].push_back(*cost.cpu);
  }
  pty::Micros fastest(int m) const {
    return samples[m].empty() ? pty::Micros(-1)
                              : *std::min_element(samples[m].begin(), samples[m].end());
  }
};

// Sends each key but the last unmeasured, then the last one measured.
pty::KeyCost measured(pty::MeteredRun& run, const std::vector<std::string>& keys) {
  for (std::size_t k = 0; k + 1 < keys.size(); ++k) run.press(keys[k]);
  return run.press(keys.back());
}

std::vector<std::string> typed(const std::string& text) {
  std::vector<std::string> keys;
  for (const char c : text) keys.emplace_back(1, c);
  return keys;
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// One run: start, End, back to the top, go to the last line, back, find the last line's word,
// back, find a word no line holds, quit. The viewer's find field keeps its text, so the
// second find overwrites the first one's six letters.
void run_once(const pty::Launch& how, bool pager, int lines, Figures& figures) {
  namespace x = pty::xterm;
  const std::string last = std::to_string(lines);
  const std::string word = testing_support::kLastLineWord;
  const std::string absent = testing_support::kAbsentWord;
  // Each key as long after the last output for both: less is waited for that long anyway.
  pty::MeteredRun run(how, pty::MeteredRun::kQuiet);
  figures.add(0, run.start());  // its CPU: all the process used up to its first frame
  const std::vector<std::string> top = {pager ? "g" : x::kHome};
  figures.add(1, measured(run, {pager ? "G" : x::kEnd}));
  measured(run, top);
  figures.add(2, measured(run, pager ? typed(last + "G")
                                     : std::vector<std::string>{"n"} + typed(last + "\r")));
  measured(run, top);
  figures.add(3, measured(run, pager ? typed("/" + word + "\r")
                                     : std::vector<std::string>{"f"} + typed(word + "\r")));
  measured(run, top);
  figures.add(4, measured(run, pager ? typed("/" + absent + "\r")
                                     : std::vector<std::string>{"f"} + typed(absent + "\r")));
  if (pager) run.press("\r");  // less holds its "Pattern not found" until a key
  run.press(pager ? "q" : x::kEsc);
  run.wait_exit(std::chrono::milliseconds(3000));
}

struct Document {
  int lines;
  std::string program;  // built by pagekit
  std::string ansi;     // the text as less is given it
  std::size_t text_bytes;
  bool wide;
};

Document prepare(const testing_support::TempDir& dir, int lines) {
  const std::string name = "manual" + std::to_string(lines);
  const std::string text = testing_support::large_document_text(lines);
  const auto source = dir.path() / (name + ".txt");
  std::ofstream(source, std::ios::binary) << text;
  Document d{lines, (dir.path() / name).string(), (dir.path() / (name + ".ansi")).string(), 0,
             false};
  const std::string build = std::string(PAGEKIT_PATH) + " build " + source.string() + " -o " +
                            d.program + " >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) {
    std::fprintf(stderr, "pagekit could not build %s\n", source.c_str());
    std::exit(1);
  }
  const auto built = kit::check(text);
  const document::Image image(built.image);
  d.text_bytes = image.text_length();
  d.wide = image.layout() == document::Layout::kWide;
  std::ofstream(d.ansi, std::ios::binary) << publish::as_ansi(image, true);
  return d;
}

double ms(pty::Micros t) { return static_cast<double>(t.count()) / 1000.0; }

// In the process, without the terminal: each command and the full redraw after it on the
// engine's test console, the fastest of many runs in microseconds. What the document's size
// costs the engine itself, free of the pty's noise.
struct EngineFigures {
  double end = 0, go_to = 0, find_last = 0, find_absent = 0;
};

EngineFigures engine_figures(int lines) {
  testing_support::Engine e(kit::check(testing_support::large_document_text(lines)).image);
  const auto fastest = [&](const auto& command) {
    double best = 1e9;
    for (int r = 0; r < 200; ++r) {
      e.state.view = {0, 0};
      const auto t0 = std::chrono::steady_clock::now();
      command();
      viewer::window_clear(e.state);
      viewer::page_draw(e.state);
      viewer::status_redraw(e.state);
      const auto t1 = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    return best;
  };
  const auto find = [&](const std::string& word) {
    return fastest([&] {
      for (std::size_t k = 0; k < word.size(); ++k)
        e.state.find_field.cells[k] = static_cast<std::uint8_t>(std::toupper(word[k]));
      e.state.find_length = static_cast<std::uint16_t>(word.size());
      viewer::continue_find(e.state, 0);
    });
  };
  EngineFigures f;
  f.end = fastest([&] { viewer::go_end(e.state, 0); });
  f.go_to = fastest([&] {
    const std::string last = std::to_string(lines);
    for (std::size_t k = 0; k < 4; ++k)
      e.state.line_field.cells[k] = k < last.size() ? static_cast<std::uint8_t>(last[k]) : 0;
    e.console.push({testing_support::keys::kEnter});
    viewer::go_to_line(e.state, 0);
  });
  f.find_last = find(testing_support::kLastLineWord);
  f.find_absent = find(testing_support::kAbsentWord);
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view arg = argc > 1 ? argv[1] : "";
  if (argc > 2 || (argc == 2 && arg != "--any-cpu")) {
    std::fprintf(stderr, "usage: %s [--any-cpu]\n", argv[0]);
    return 2;
  }
  const std::optional<int> cpu = arg == "--any-cpu" ? std::nullopt : bench::run_on_one_cpu();
  const testing_support::TempDir dir;
  const Document docs[] = {prepare(dir, 400), prepare(dir, 9999)};
  // figures[document][subject]: subject 0 the viewer, 1 less. The runs alternate between
  // subjects and documents, so a busy moment of the machine falls on all of them alike.
  Figures figures[2][2];
  for (int r = 0; r < kRuns; ++r)
    for (int d = 0; d < 2; ++d)
      for (int s = 0; s < 2; ++s)
        run_once(s == 0 ? pty::terminal_launch(docs[d].program)
                        : bench::launch(bench::less(), docs[d].ansi),
                 s == 1, docs[d].lines, figures[d][s]);

  std::printf("Large documents: %d runs each, latency in ms (key sent to last byte); %s\n\n", kRuns,
              bench::cpu_note(cpu).c_str());
  for (const auto& d : docs)
    std::printf("  %d lines: %zu bytes of text, %s image\n", d.lines, d.text_bytes,
                d.wide ? "wide" : "16-bit");
  bool within = true;
  for (const bool median : {true, false}) {
    std::printf(
        "\n%s\n\n| measure | viewer 400 | viewer 9,999 | 9,999 / 400 | less 400 |"
        " less 9,999 | viewer / less at 9,999 |\n|---|---|---|---|---|---|---|\n",
        median ? "Median:" : "Fastest run:");
    for (int m = 0; m < kMeasureCount; ++m) {
      const auto figure = [&](int d, int s) {
        return ms(median ? figures[d][s].median(m) : figures[d][s].fastest(m));
      };
      const double growth = figure(1, 0) / std::max(figure(0, 0), 0.001);
      std::printf("| %s | %.2f | %.2f | %.2f | %.2f | %.2f | %.2f |\n", kMeasures[m], figure(0, 0),
                  figure(1, 0), growth, figure(0, 1), figure(1, 1),
                  figure(1, 0) / std::max(figure(1, 1), 0.001));
      if (median && (m == 1 || m == 3 || m == 4)) within = within && growth <= 1.2;
    }
  }
  std::printf(
      "\nTarget: End and find at 9,999 lines within 1.2 x the 400-line figures (medians): %s\n",
      within ? "met" : "NOT met");

  std::printf(
      "\nThe program's own CPU time (user and system) for the key, median in us; what the "
      "latency has beyond it is the pty's and the emulator's\n\n| measure | viewer 400 | "
      "viewer 9,999 | 9,999 - 400 | less 400 | less 9,999 |\n|---|---|---|---|---|---|\n");
  for (int m = 0; m < kMeasureCount; ++m) {
    const auto us = [&](int d, int s) {
      return static_cast<double>(figures[d][s].median_cpu(m).count());
    };
    std::printf("| %s | %.0f | %.0f | %+.0f | %.0f | %.0f |\n", kMeasures[m], us(0, 0), us(1, 0),
                us(1, 0) - us(0, 0), us(0, 1), us(1, 1));
  }

  const EngineFigures small = engine_figures(400), large = engine_figures(9999);
  std::printf(
      "\nIn the process: the command and its full redraw on the engine's test console, "
      "fastest of 200, in us\n\n| command | 400 lines | 9,999 lines | 9,999 / 400 |\n"
      "|---|---|---|---|\n");
  const std::pair<const char*, double EngineFigures::*> rows[] = {
      {"End", &EngineFigures::end},
      {"go to line", &EngineFigures::go_to},
      {"find, last line", &EngineFigures::find_last},
      {"find, absent", &EngineFigures::find_absent}};
  for (const auto& [name, member] : rows)
    std::printf("| %s | %.1f | %.1f | %.2f |\n", name, small.*member, large.*member,
                large.*member / std::max(small.*member, 0.001));
  return 0;
}
