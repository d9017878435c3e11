// The metered run: snapshots of the emulated screen, and the wait for a key's last byte.
#include "pty/metered_run.h"

#include <fstream>

namespace pty {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The viewer ends every frame that draws by releasing its synchronized update.
constexpr std::string_view kFrameEnd = "\x1b[?2026l";
// Quiet enough once a frame has ended: one key gives at most one frame.
constexpr milliseconds kQuietAfterFrame{20};

}  // namespace

ScreenShot shoot(const pty::Emulator& screen) {
  ScreenShot shot;
  shot.rows = screen.rows();
  shot.columns = screen.columns();
  shot.cells.reserve(static_cast<std::size_t>(shot.rows * shot.columns));
  for (int r = 0; r < shot.rows; ++r)
    for (int c = 0; c < shot.columns; ++c) shot.cells.push_back(screen.cell(r, c));
  shot.cursor = screen.cursor();
  return shot;
}

Change change(const ScreenShot& before, const ScreenShot& after, int first_row, int last_row) {
  if (last_row < 0) last_row = after.rows - 1;
  Change out;
  for (int r = first_row; r <= last_row; ++r) {
    for (int c = 0; c < after.columns; ++c) {
      if (before.at(r, c) == after.at(r, c)) continue;
      ++out.cells;
      out.utf8_bytes += pty::utf8(after.at(r, c).glyph).size();
    }
  }
  return out;
}

std::size_t row_utf8_bytes(const ScreenShot& shot, int row) {
  std::size_t bytes = 0;
  for (int c = 0; c < shot.columns; ++c) bytes += pty::utf8(shot.at(row, c).glyph).size();
  return bytes;
}

MeteredRun::MeteredRun(const pty::Launch& how, milliseconds rest)
    : launched_(Clock::now()), rest_(rest), last_output_(launched_), pty_(how) {}

KeyCost MeteredRun::start(milliseconds limit) {
  return measure(launched_, 0, shoot(pty_.screen()), limit);
}

KeyCost MeteredRun::press(std::string_view key, milliseconds limit) {
  if (rest_.count() > 0)
    pty_.pump_until([this] { return Clock::now() - last_output_ >= rest_; }, rest_ + limit);
  const ScreenShot before = shoot(pty_.screen());
  const std::size_t mark = pty_.output().size();
  const std::optional<long> writes_before = write_calls();
  const std::optional<Micros> cpu_before = pty::cpu_time(pty_.pid());
  const auto sent = Clock::now();
  pty_.send(key);
  KeyCost cost = measure(sent, mark, before, limit);
  if (cost.cpu && cpu_before)
    *cost.cpu -= *cpu_before;
  else
    cost.cpu.reset();
  if (cost.writes && writes_before)
    *cost.writes -= *writes_before;
  else
    cost.writes.reset();
  return cost;
}

std::optional<pty::ExitInfo> MeteredRun::wait_exit(milliseconds limit) {
  return pty_.wait_exit(limit);
}

KeyCost MeteredRun::measure(Clock::time_point since, std::size_t mark, const ScreenShot& before,
                            milliseconds limit) {
  const bool first = mark == 0;
  std::size_t seen = pty_.output().size();
  Clock::time_point last_byte = since;
  const auto done = [&] {
    const std::string_view out = pty_.output();
    const auto now = Clock::now();
    if (out.size() != seen) {
      seen = out.size();
      last_byte = now;
    }
    if (!pty_.running()) return true;
    // The first frame has to come; a later key may rightly send nothing at all.
    if (first && out.empty()) return false;
    const bool framed = out.substr(mark).ends_with(kFrameEnd);
    return now - last_byte >= (framed ? kQuietAfterFrame : kQuiet) && idle();
  };
  KeyCost cost;
  cost.settled = pty_.pump_until(done, limit);
  cost.output = pty_.output().substr(mark);
  cost.writes = write_calls();
  if (pty_.running()) cost.cpu = pty::cpu_time(pty_.pid());
  cost.change = change(before, shoot(pty_.screen()));
  last_output_ = last_byte;
  if (!cost.output.empty()) cost.latency = std::chrono::duration_cast<Micros>(last_byte - since);
  return cost;
}

std::optional<long> MeteredRun::write_calls() const {
  if (!pty_.running()) return std::nullopt;
  std::ifstream io("/proc/" + std::to_string(pty_.pid()) + "/io");
  std::string name;
  long value = 0;
  while (io >> name >> value)
    if (name == "syscw:") return value;
  return std::nullopt;
}

std::optional<long> MeteredRun::peak_rss_kb() const {
  if (!pty_.running()) return std::nullopt;
  std::ifstream status("/proc/" + std::to_string(pty_.pid()) + "/status");
  std::string name;
  while (status >> name) {
    if (name == "VmHWM:") {
      long kb = 0;
      if (status >> kb) return kb;
      return std::nullopt;
    }
    status.ignore(1 << 12, '\n');
  }
  return std::nullopt;
}

bool MeteredRun::idle() const {
  std::ifstream stat("/proc/" + std::to_string(pty_.pid()) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses and may hold spaces.
  const auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'S';
}

}  // namespace pty
