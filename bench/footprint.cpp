// The cache-line footprint of each key: both programs under valgrind's lackey on a pty, the
// trace cut at every call of the C library's read (the viewer reads once a key), and per
// command the median distinct code and data lines and pages and instructions of its presses.
// With cold caches a key's CPU time follows the code lines it runs, and this count barely
// moves from run to run where the time moves by a tenth.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/lackey_trace.h"
#include "bench/libc_symbol.h"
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
  const char* key;
};

std::vector<Press> key_script() {
  using namespace pty::xterm;
  std::vector<Press> keys{{"F3", kFunction[2]}};
  const auto add = [&keys](const char* command, const char* key, int times) {
    for (int i = 0; i < times; ++i) keys.push_back({command, key});
  };
  add("Down", kDown, 20);
  add("Up", kUp, 20);
  add("PgDn", kPgDn, 6);
  add("Home", kHome, 1);
  add("End", kEnd, 1);
  add("Esc", kEsc, 1);
  return keys;
}

std::optional<std::filesystem::path> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return std::nullopt;
  std::string_view rest = path;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::filesystem::path candidate = std::filesystem::path(rest.substr(0, colon)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

struct Measured {
  std::vector<Press> keys;
  std::vector<bench::Footprint> windows;  // one per key, in the order sent
  std::size_t before_keys = 0;            // windows before the first key: start-up's reads
  std::uint64_t split = 0;
  std::string fault;  // empty when every key was one window
};

// Plays the keys on `program` under lackey, its copy and trace in `dir`.
Measured measure(const std::filesystem::path& valgrind, const std::string& program,
                 const std::filesystem::path& dir) {
  const std::filesystem::path trace = dir / "trace";
  Measured m;
  m.keys = key_script();
  pty::Launch how = pty::terminal_launch(valgrind.string());
  // The path the program is started by is on its stack: a copy started as ./NAME in the
  // temporary folder keeps the build folder and the way it was named out of the stack's lines.
  const std::filesystem::path copy = dir / std::filesystem::path(program).filename();
  std::filesystem::copy_file(program, copy, std::filesystem::copy_options::overwrite_existing);
  how.cwd = dir.string();
  how.arguments = {"--tool=lackey", "--trace-mem=yes", "--log-file=" + trace.string(),
                   "./" + copy.filename().string()};
  std::vector<std::uint64_t> marks;  // the trace's size as each key is sent
  {
    pty::PtyRun run(how);
    if (!run.wait_first_frame(kStartLimit)) {
      m.fault = "no first frame";
      return m;
    }
    // Under valgrind the pid is the program's, and so are the maps.
    const auto split = bench::libc_function_in(run.pid(), "read");
    if (!split) {
      m.fault = "the C library's read not found in the program's maps";
      return m;
    }
    m.split = *split;
    for (const Press& p : m.keys) {
      // Reads output (and answers the program's queries) meanwhile; the program is asleep
      // in its wait, so the trace's size is where this key's window will begin.
      run.pump_until([] { return false; }, kRest);
      marks.push_back(std::filesystem::file_size(trace));
      run.send(p.key);
      if (!run.settle(kKeyLimit)) {
        m.fault = "no end of output after " + p.command;
        return m;
      }
    }
    const auto exit = run.wait_exit(kKeyLimit);
    if (!exit) {
      m.fault = "did not end after Esc";
      return m;
    }
    if (!WIFEXITED(exit->status) || WEXITSTATUS(exit->status) != 0) {
      m.fault = "ended with " + exit->describe();
      return m;
    }
  }
  const std::vector<bench::Footprint> all = bench::read_windows(trace, m.split);
  // Each key's window is the one that begins between its send and the next key's.
  for (std::size_t k = 0; k < marks.size(); ++k) {
    const auto in_range = [&](const bench::Footprint& w) {
      return w.start >= marks[k] && (k + 1 == marks.size() || w.start < marks[k + 1]);
    };
    const auto count = std::count_if(all.begin(), all.end(), in_range);
    if (count != 1) {
      m.fault = m.keys[k].command + " (key " + std::to_string(k + 1) + ") made " +
                std::to_string(count) + " reads, not one";
      return m;
    }
    m.windows.push_back(*std::find_if(all.begin(), all.end(), in_range));
  }
  m.before_keys = static_cast<std::size_t>(std::count_if(
      all.begin(), all.end(), [&](const bench::Footprint& w) { return w.start < marks[0]; }));
  return m;
}

template <typename Field>
double median(const std::vector<bench::Footprint>& of, Field field) {
  std::vector<double> v;
  for (const bench::Footprint& f : of) v.push_back(static_cast<double>(field(f)));
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

void print_table(const std::string& name, const Measured& m) {
  std::printf("%s: %zu keys, %zu windows before the first (start-up), read at 0x%llx\n",
              name.c_str(), m.keys.size(), m.before_keys, static_cast<unsigned long long>(m.split));
  std::printf("  %-6s %3s %13s %11s %11s %11s %11s\n", "", "n", "instructions", "code lines",
              "data lines", "code pages", "data pages");
  for (const char* command : kReported) {
    std::vector<bench::Footprint> presses;
    for (std::size_t k = 0; k < m.keys.size(); ++k)
      if (m.keys[k].command == command) presses.push_back(m.windows[k]);
    if (presses.empty()) continue;
    std::printf("  %-6s %3zu %13.0f %11.0f %11.0f %11.0f %11.0f\n", command, presses.size(),
                median(presses, [](const bench::Footprint& f) { return f.instructions; }),
                median(presses, [](const bench::Footprint& f) { return f.code_lines; }),
                median(presses, [](const bench::Footprint& f) { return f.data_lines; }),
                median(presses, [](const bench::Footprint& f) { return f.code_pages; }),
                median(presses, [](const bench::Footprint& f) { return f.data_pages; }));
  }
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> programs;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("-")) {
      std::fprintf(stderr, "usage: %s [PROGRAM...]   (default: catalog and purchase)\n", argv[0]);
      return 2;
    }
    programs.emplace_back(arg);
  }
  if (programs.empty()) programs = {CATALOG_PATH, PURCHASE_PATH};
  const auto valgrind = on_path("valgrind");
  if (!valgrind) {
    std::fprintf(stderr, "valgrind is not installed (bench/deps.sh installs it)\n");
    return 2;
  }
  std::printf(
      "80 x 25 pty, TERM=xterm-256color, C.UTF-8, under valgrind --tool=lackey; keys %lld ms "
      "apart; medians over each command's presses of distinct 64-byte lines and 4 KB pages\n\n",
      static_cast<long long>(kRest.count()));
  int faults = 0;
  for (const std::string& program : programs) {
    const testing_support::TempDir dir;  // the trace, hundreds of MB, gone with the run
    const std::string name = std::filesystem::path(program).filename().string();
    if (!std::filesystem::is_regular_file(program)) {
      std::fprintf(stderr, "%s: no such program\n", program.c_str());
      ++faults;
      continue;
    }
    const Measured m = measure(*valgrind, program, dir.path());
    if (!m.fault.empty()) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), m.fault.c_str());
      ++faults;
      continue;
    }
    print_table(name, m);
  }
  return faults == 0 ? 0 : 1;
}
