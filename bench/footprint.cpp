// The cache-line footprint of each key: both programs, and less on the same text, under
// valgrind's lackey on a pty, the trace cut where each key is sent, and per command the median
// distinct code and data lines and pages and instructions of its presses. With cold caches a
// key's CPU time follows the code lines it runs, and this count barely moves from run to run
// where the time moves by a tenth.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bench/lackey_trace.h"
#include "bench/libc_symbol.h"
#include "bench/median.h"
#include "bench/peers.h"
#include "programs/images.h"
#include "pty/key_script.h"
#include "pty/pty_run.h"
#include "pty/reading_run.h"
#include "support/temp_dir.h"

namespace {

using Millis = std::chrono::milliseconds;

// Long enough after a key's output that the next is a frame of its own under lackey, which
// runs the program many times slower.
constexpr Millis kRest{350};
constexpr Millis kStartLimit{120000};
constexpr Millis kKeyLimit{30000};

// The commands reported, in this order; the menu key before them and Esc after are played but
// not reported.
constexpr const char* kReported[] = {"Down", "Up", "PgDn", "Home", "End"};

struct Press {
  std::string command;
  std::string key;
};

// The keys played: each command's keys as the reading script has them for the viewer or, with
// `pager`, for less. The viewer's menu key comes first; the script has none and less no
// counterpart, so less starts with the first Down.
std::vector<Press> key_script(const std::vector<pty::Step>& steps, bool pager) {
  std::vector<Press> keys;
  if (!pager) keys.push_back({"F3", pty::xterm::kFunction[2]});
  for (const auto& [command, times] :
       {std::pair{"Down", 20}, {"Up", 20}, {"PgDn", 6}, {"Home", 1}, {"End", 1}, {"Esc", 1}}) {
    const auto step = std::find_if(steps.begin(), steps.end(),
                                   [&](const pty::Step& s) { return s.command == command; });
    if (step == steps.end()) continue;
    for (int i = 0; i < times; ++i)
      for (const std::string& key : pager ? step->pager : step->viewer)
        keys.push_back({command, key});
  }
  return keys;
}

struct Measured {
  std::vector<Press> keys;
  std::vector<bench::Footprint> windows;  // one per key, in the order sent
  bench::Footprint start_up;              // before the first key
  std::uint64_t read = 0;                 // the C library's read entry in the program
  std::string fault;                      // empty when every key's window is sound
};

// Plays `keys` on the program `how` starts, under lackey, its trace in `dir`. With
// `one_read`, every key's window must enter the C library's read exactly once, as the
// viewer's do.
Measured measure(const std::filesystem::path& valgrind, const pty::Launch& native,
                 std::vector<Press> keys, bool one_read, const std::filesystem::path& dir) {
  const std::filesystem::path trace = dir / "trace";
  Measured m;
  m.keys = std::move(keys);
  pty::Launch how = native;
  how.program = valgrind.string();
  how.arguments = {"--tool=lackey", "--trace-mem=yes", "--log-file=" + trace.string(),
                   native.program};
  how.arguments.insert(how.arguments.end(), native.arguments.begin(), native.arguments.end());
  std::vector<std::uint64_t> sends;  // the trace's size as each key is sent
  {
    pty::PtyRun run(how);
    if (!run.wait_first_frame(kStartLimit)) {
      m.fault = "no first frame";
      return m;
    }
    // Under valgrind the pid is the program's, and so are the maps.
    const auto read = bench::libc_function_in(run.pid(), "read");
    if (!read) {
      m.fault = "the C library's read not found in the program's maps";
      return m;
    }
    m.read = *read;
    for (const Press& p : m.keys) {
      // Reads output (and answers the program's queries) meanwhile; the program is asleep
      // in its wait for a key, so all it has run so far is in the trace before this size.
      run.pump_until([] { return false; }, kRest);
      sends.push_back(std::filesystem::file_size(trace));
      run.send(p.key);
      if (!run.settle(kKeyLimit)) {
        m.fault = "no end of output after " + p.command;
        return m;
      }
    }
    const auto exit = run.wait_exit(kKeyLimit);
    if (!exit) {
      m.fault = "did not end after " + m.keys.back().command;
      return m;
    }
    if (!WIFEXITED(exit->status) || WEXITSTATUS(exit->status) != 0) {
      m.fault = "ended with " + exit->describe();
      return m;
    }
  }
  std::vector<bench::Footprint> all = bench::read_windows(trace, sends, m.read);
  std::filesystem::remove(trace);  // hundreds of MB, not needed for the next program
  m.start_up = all.front();
  m.windows.assign(all.begin() + 1, all.end());
  for (std::size_t k = 0; k < m.windows.size(); ++k) {
    const bench::Footprint& w = m.windows[k];
    const std::string which = m.keys[k].command + " (key " + std::to_string(k + 1) + ")";
    // The program waits while a key is sent, so whatever its window holds is the key's.
    if (w.instructions == 0) {
      m.fault = which + " ran nothing before the next key";
      return m;
    }
    if (one_read && w.watched != 1) {
      m.fault = which + " entered read " + std::to_string(w.watched) + " times, not once";
      return m;
    }
  }
  return m;
}

// The median of one figure over the presses (there is at least one).
template <typename Field>
unsigned long long median(const std::vector<bench::Footprint>& of, Field field) {
  std::vector<unsigned long long> v;
  for (const bench::Footprint& f : of) v.push_back(field(f));
  return *bench::median(std::move(v));
}

// One group of the table's columns: a program's medians over the presses of `command`.
void print_group(const Measured& m, const char* command) {
  std::vector<bench::Footprint> presses;
  for (std::size_t k = 0; k < m.keys.size(); ++k)
    if (m.keys[k].command == command) presses.push_back(m.windows[k]);
  if (presses.empty()) {
    std::printf("  %3s %12s %6s %6s %6s %6s %5s", "0", "-", "-", "-", "-", "-", "-");
    return;
  }
  std::printf("  %3zu %12llu %6llu %6llu %6llu %6llu %5llu", presses.size(),
              median(presses, [](const bench::Footprint& f) { return f.instructions; }),
              median(presses, [](const bench::Footprint& f) { return f.code_lines; }),
              median(presses, [](const bench::Footprint& f) { return f.data_lines; }),
              median(presses, [](const bench::Footprint& f) { return f.code_pages; }),
              median(presses, [](const bench::Footprint& f) { return f.data_pages; }),
              median(presses, [](const bench::Footprint& f) { return f.watched; }));
}

void print_table(const std::string& name, const Measured& viewer, const Measured* pager) {
  const auto about = [](const char* who, const Measured& m) {
    std::printf("  %s: %zu keys, start-up %llu instructions, read at 0x%llx\n", who, m.keys.size(),
                static_cast<unsigned long long>(m.start_up.instructions),
                static_cast<unsigned long long>(m.read));
  };
  std::printf("%s%s\n", name.c_str(), pager != nullptr ? ", and less on the same text" : "");
  about(name.c_str(), viewer);
  if (pager != nullptr) about("less", *pager);
  const auto heads = [](int row) {
    if (row == 0)
      std::printf("  %3s %12s %6s %6s %6s %6s %5s", "n", "instructions", "code", "data", "code",
                  "data", "reads");
    else
      std::printf("  %3s %12s %6s %6s %6s %6s %5s", "", "", "lines", "lines", "pages", "pages", "");
  };
  std::printf("  %-6s  %-49s", "", name.c_str());
  if (pager != nullptr) std::printf("  | %s", "less");
  std::printf("\n");
  for (int row = 0; row < 2; ++row) {
    std::printf("  %-6s", "");
    heads(row);
    if (pager != nullptr) {
      std::printf("  |");
      heads(row);
    }
    std::printf("\n");
  }
  for (const char* command : kReported) {
    std::printf("  %-6s", command);
    print_group(viewer, command);
    if (pager != nullptr) {
      std::printf("  |");
      print_group(*pager, command);
    }
    std::printf("\n");
  }
  std::printf("\n");
}

struct Subject {
  std::string name;
  std::string program;
  std::optional<std::span<const std::uint8_t>> image;  // the document less is given
};

// The document a program carries, known by its name: another build of catalog or purchase
// carries this build's document, near enough for less's side.
std::optional<std::span<const std::uint8_t>> image_of(const std::string& name) {
  if (name == "catalog") return programs::catalog_image();
  if (name == "purchase") return programs::purchase_image();
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Subject> subjects;
  bool with_less = true;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--no-less") {
      with_less = false;
      continue;
    }
    if (arg.starts_with("-")) {
      std::fprintf(stderr, "usage: %s [--no-less] [PROGRAM...]   (default: catalog and purchase)\n",
                   argv[0]);
      return 2;
    }
    const std::string name = std::filesystem::path(arg).filename().string();
    subjects.push_back({name, std::string(arg), image_of(name)});
  }
  if (subjects.empty())
    subjects = {{"catalog", CATALOG_PATH, programs::catalog_image()},
                {"purchase", PURCHASE_PATH, programs::purchase_image()}};
  const auto valgrind = bench::on_path("valgrind");
  if (!valgrind) {
    std::fprintf(stderr, "valgrind is not installed (bench/deps.sh installs it)\n");
    return 2;
  }
  if (with_less && !bench::installed(bench::less())) {
    std::fprintf(stderr, "less is not installed (bench/deps.sh installs it)\n");
    return 2;
  }
  std::printf(
      "80 x 25 pty, TERM=xterm-256color, C.UTF-8, under valgrind --tool=lackey; less %s; keys "
      "%lld ms apart, each key's window from its send to the next key's; medians over each "
      "command's presses of distinct 64-byte lines and 4 KB pages, and of read's entries\n\n",
      pty::kLessOptions, static_cast<long long>(kRest.count()));
  int faults = 0;
  for (const Subject& s : subjects) {
    const testing_support::TempDir dir;  // the program's copy, less's text, the trace
    if (!std::filesystem::is_regular_file(s.program)) {
      std::fprintf(stderr, "%s: no such program\n", s.program.c_str());
      ++faults;
      continue;
    }
    // The path the program is started by is on its stack: a copy started as ./NAME in the
    // temporary folder keeps the build folder and the way it was named out of the stack's
    // lines.
    const std::filesystem::path copy = dir.path() / s.name;
    std::filesystem::copy_file(s.program, copy, std::filesystem::copy_options::overwrite_existing);
    pty::Launch own = pty::terminal_launch("./" + s.name);
    own.cwd = dir.path().string();
    // The script's keys are the same for every document; only less needs the one the program
    // carries.
    const document::Image image(s.image.value_or(programs::catalog_image()));
    const std::vector<pty::Step> steps = pty::reading_script(image);
    const Measured viewer = measure(*valgrind, own, key_script(steps, false), true, dir.path());
    if (!viewer.fault.empty()) {
      std::fprintf(stderr, "%s: %s\n", s.name.c_str(), viewer.fault.c_str());
      ++faults;
      continue;
    }
    std::optional<Measured> pager;
    if (with_less && s.image) {
      pager = measure(*valgrind, bench::launch_on(dir.path(), s.name, image, bench::less()),
                      key_script(steps, true), false, dir.path());
      if (!pager->fault.empty()) {
        std::fprintf(stderr, "%s (less): %s\n", s.name.c_str(), pager->fault.c_str());
        ++faults;
        pager.reset();
      }
    } else if (with_less) {
      std::printf("%s: no document known by that name, less left out\n", s.name.c_str());
    }
    print_table(s.name, viewer, pager ? &*pager : nullptr);
  }
  return faults == 0 ? 0 : 1;
}
