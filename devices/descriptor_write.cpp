// The write loop: partial writes, EINTR, a descriptor that would block, the stall limit and Esc.
#include "devices/descriptor_write.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace devices {
namespace {

using Clock = std::chrono::steady_clock;

// A write to a pipe or FIFO whose reader is gone raises SIGPIPE, whose default action
// would end the program. While one of these lives SIGPIPE is blocked in this thread, and
// one that our own write raised is taken off the pending set before the old mask returns.
class SigpipeBlock {
 public:
  SigpipeBlock() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &old_mask_);
    sigset_t pending;
    sigpending(&pending);
    was_pending_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~SigpipeBlock() {
    if (raised_ && !was_pending_) {
      const timespec no_wait{};
      while (sigtimedwait(&pipe_, nullptr, &no_wait) < 0 && errno == EINTR) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  SigpipeBlock(const SigpipeBlock&) = delete;
  SigpipeBlock& operator=(const SigpipeBlock&) = delete;

  void note_error(int error) { raised_ = raised_ || error == EPIPE; }

 private:
  sigset_t pipe_;
  sigset_t old_mask_;
  bool was_pending_ = false;
  bool raised_ = false;
};

int poll_timeout(const std::optional<Clock::time_point>& deadline) {
  if (!deadline) return -1;
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

}  // namespace

WriteEnd write_through(int fd, std::span<const std::uint8_t> bytes, const Patience& patience) {
  SigpipeBlock block;
  const auto next_deadline = [&]() -> std::optional<Clock::time_point> {
    if (!patience.stall_limit) return std::nullopt;
    return Clock::now() + *patience.stall_limit;
  };
  std::optional<Clock::time_point> deadline = next_deadline();
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      deadline = next_deadline();
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
      if (n < 0) block.note_error(errno);
      return WriteEnd::kFailed;
    }
    // The device takes nothing now: wait until it does, the limit passes or Esc comes.
    std::array<pollfd, 2> fds{pollfd{fd, POLLOUT, 0}, pollfd{-1, POLLIN, 0}};
    if (patience.cancel != nullptr) fds[1].fd = patience.cancel->wait_fd();
    const int ready = ::poll(fds.data(), fds.size(), poll_timeout(deadline));
    if (ready < 0 && errno != EINTR) return WriteEnd::kFailed;
    if (ready > 0 && fds[1].revents != 0) {
      // A keyboard that hung up cannot say Esc any more, and would wake poll() at once.
      if ((fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) return WriteEnd::kAbandoned;
      if (patience.cancel->escape_pressed()) return WriteEnd::kAbandoned;
    }
    // Keys other than Esc, typed on and on, do not stretch the limit.
    const bool device_ready = ready > 0 && fds[0].revents != 0;
    if (!device_ready && deadline && Clock::now() >= *deadline) return WriteEnd::kAbandoned;
  }
  return WriteEnd::kDone;
}

}  // namespace devices
