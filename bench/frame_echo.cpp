// A stand-in for a viewer that does nothing but answer: every read of input gets one fixed
// frame of a Down's size. Beside the viewer and less it shows what the pseudo-terminal's
// delivery alone costs a key, and what writing a frame in two parts changes about it.
//
//   frame_echo at-once       the frame in one write as soon as the key is read
//   frame_echo after US      US µs of work, then the frame in one write (as the viewer)
//   frame_echo split US      the frame's first 4 bytes, US µs of work, the rest (as less)
//   frame_echo poll US       as after, but each key waited for in poll() on the input and
//                            a pipe, then read (as the viewer waits for its keys and signals)
//
// It draws the frame once at start too. An Esc or a q alone, or the end of input, ends it.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>

namespace {

// A carriage return, 58 cells and another: the cursor stays on its row, nothing scrolls.
const std::string kFrame = "\r" + std::string(58, 'x') + "\r";
constexpr std::size_t kFirstPart = 4;

// Busy for `us`, as a program working on a key is: the CPU stays in this process.
void work(long us) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(us);
  while (std::chrono::steady_clock::now() < until) {
  }
}

bool write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(STDOUT_FILENO, bytes.data(), bytes.size());
    if (n <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc > 1 ? argv[1] : "";
  long us = 0;
  if (argc > 2) {
    const std::string_view text = argv[2];
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), us);
    if (error != std::errc() || end != text.data() + text.size() || us < 0) us = -1;
  }
  const bool split = mode == "split";
  const bool polled = mode == "poll";
  if ((mode != "at-once" && mode != "after" && !split && !polled) ||
      (mode != "at-once" && argc != 3) || us < 0) {
    std::fprintf(stderr, "usage: %s at-once | after US | split US | poll US\n", argv[0]);
    return 2;
  }
  // Nothing is ever written to it: it is there so that the wait watches two files.
  std::array<int, 2> quiet_pipe{-1, -1};
  if (polled && pipe(quiet_pipe.data()) != 0) return 1;
  termios raw{};
  if (tcgetattr(STDIN_FILENO, &raw) == 0) {
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
  }
  // A first frame, as every program the benchmark starts draws one.
  if (!write_all(kFrame)) return 1;
  std::array<char, 256> in{};
  for (;;) {
    if (polled) {
      std::array<pollfd, 2> fds{pollfd{STDIN_FILENO, POLLIN, 0}, pollfd{quiet_pipe[0], POLLIN, 0}};
      if (poll(fds.data(), fds.size(), -1) < 0) return 1;
    }
    const ssize_t n = read(STDIN_FILENO, in.data(), in.size());
    if (n <= 0) return 0;
    const std::string_view key(in.data(), static_cast<std::size_t>(n));
    if (key == "\x1b" || key == "q") return 0;
    const std::string_view frame = kFrame;
    if (split && !write_all(frame.substr(0, kFirstPart))) return 1;
    work(us);
    if (!write_all(split ? frame.substr(kFirstPart) : frame)) return 1;
  }
}
