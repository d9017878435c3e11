// Frame timing: a console that builds a frame at every key wait, the viewer run on it, and the key
// list.
#include "bench/frame_timing.h"

#include <algorithm>

#include "console/console.h"
#include "console/file_service.h"
#include "console/pc_keys.h"
#include "document/image.h"
#include "terminal/presenter.h"
#include "viewer/command_loop.h"
#include "viewer/state.h"

namespace bench {
namespace {

using Clock = std::chrono::steady_clock;

// Builds a frame where the terminal console would send one, just before each key.
class TimedConsole : public console::ScreenConsole {
 public:
  // The keys and the results are held by reference, so both must outlive the console. time_frames
  // hands the same FrameTimes to a new console in each round, and the figures gather there.
  TimedConsole(const terminal::Capabilities& caps, const std::vector<console::Key>& keys,
               FrameTimes& times)
      : presenter_(terminal::GlyphMode::kUtf8, caps), keys_(keys), times_(times) {}

  // The base class changes the cells first, then the presenter is told of the same scroll, so the
  // next frame() call has both the new screen and the way it came about. The flag is true for up
  // and false for down.
  void scroll_up(console::Rect r, int lines, std::uint8_t fill) override {
    ScreenConsole::scroll_up(r, lines, fill);
    presenter_.note_scroll({r, lines, true});
  }
  void scroll_down(console::Rect r, int lines, std::uint8_t fill) override {
    ScreenConsole::scroll_down(r, lines, fill);
    presenter_.note_scroll({r, lines, false});
  }
  // Each call builds one frame from the screen as it stands, and only the building falls between
  // the two clock readings. The bookkeeping and the key lookup come after.
  console::Key read_key() override {
    const auto start = Clock::now();
    const std::string frame = presenter_.frame(screen());
    const auto took = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start);
    // The first frame goes only into times_.first, as the slowest over all rounds. It stays out of
    // total_, all_ and times_.most, so a full paint does not distort the figures of the later
    // frames.
    if (frames_++ == 0) {
      times_.first = std::max(times_.first, took);
    } else {
      total_ += took;
      times_.most = std::max(times_.most, took);
      all_.push_back(took);
    }
    times_.bytes += frame.size();
    // When the keys run out, the frame for this wait has already been built and counted. The
    // exception then ends the viewer's loop, and time_frames takes it as a normal end of the
    // round.
    if (next_ == keys_.size()) throw console::InputClosed();
    return keys_[next_++];
  }
  int frames() const { return frames_; }
  const std::vector<std::chrono::nanoseconds>& all() const { return all_; }
  std::chrono::nanoseconds total() const { return total_; }

 private:
  terminal::Presenter presenter_;
  const std::vector<console::Key>& keys_;
  FrameTimes& times_;
  std::size_t next_ = 0;
  int frames_ = 0;
  std::chrono::nanoseconds total_{};
  std::vector<std::chrono::nanoseconds> all_;
};

// Print is not in the script; a file service that takes nothing.
class NoFiles : public console::FileService {
 public:
  std::optional<Handle> create(const std::string&) override { return std::nullopt; }
  std::optional<Handle> open(const std::string&) override { return std::nullopt; }
  void write(Handle, std::span<const std::uint8_t>) override {}
  void close(Handle) override {}
};

}  // namespace

FrameTimes time_frames(std::span<const std::uint8_t> image, const std::vector<console::Key>& keys,
                       const terminal::Capabilities& caps, int rounds) {
  FrameTimes times;
  std::chrono::nanoseconds total{};
  int timed = 0;
  std::vector<std::chrono::nanoseconds> all;
  for (int round = 0; round < rounds; ++round) {
    // Document, console and state are made anew for each round, so every round begins with a first
    // frame of its own.
    const document::Image document(image);
    TimedConsole console(caps, keys, times);
    NoFiles files;
    viewer::State state(document, console, files);
    try {
      viewer::run(state);
    } catch (const console::InputClosed&) {
    }
    times.frames += console.frames();
    all.insert(all.end(), console.all().begin(), console.all().end());
    total += console.total();
    // frames() includes the first frame but total() does not, so one is taken off: a round of 50
    // frames adds 49 to the divisor of the mean.
    timed += console.frames() - 1;
  }
  times.mean = timed > 0 ? total / timed : std::chrono::nanoseconds{};
  if (!all.empty()) {
    std::sort(all.begin(), all.end());
    // The index stays below the size for any filled list: 200 samples give index 198, the second
    // slowest, and a single sample gives index 0.
    times.p99 = all[all.size() * 99 / 100];
  }
  // The bytes become the mean of one round, while times.frames remains the sum over all rounds.
  // The max keeps a call with zero rounds from dividing by zero.
  times.bytes /= static_cast<std::size_t>(std::max(1, rounds));
  return times;
}

// The list holds `pages` PgDn keys and 95 more, so 3 pages give 98 keys. The count must not be
// negative, because it is cast to an unsigned size.
std::vector<console::Key> reading_keys(int pages) {
  std::vector<console::Key> keys(static_cast<std::size_t>(pages), console::kPgDnKey);
  keys.push_back(console::kHomeKey);
  keys.insert(keys.end(), 40, console::kDownKey);
  keys.insert(keys.end(), 40, console::kUpKey);
  keys.push_back(console::kEndKey);
  keys.push_back(console::kHomeKey);
  for (int n = 1; n <= 10; ++n) keys.push_back(console::function_key(n));
  keys.push_back(console::kHomeKey);
  keys.push_back(console::kEscKey);
  return keys;
}

}  // namespace bench
