// The file and device service on a POSIX system: files, printer ports, the print spooler, NUL.
#include "devices/device_file_service.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

extern char** environ;

namespace devices {
namespace {

using Clock = std::chrono::steady_clock;

// How long the spooler may take to accept a job before it is killed; a hung spooler
// must not freeze the viewer.
constexpr std::chrono::seconds kSpoolerTime{5};
// Handles are small numbers after the five standard ones.
constexpr console::FileService::Handle kFirstHandle = 5;

struct Descriptor {
  int fd;
  bool terminal;
};
struct Spooler {
  std::string program;             // full path of lp or lpr
  std::vector<std::uint8_t> text;  // everything written, handed over at close
};
struct Discard {};

enum class Device { kNone, kPrinter1, kPrinter2, kPrinter3, kNul };

// "LPT1".."LPT3", "PRN" and "NUL" in any case, with at most one trailing colon.
Device device_of(std::string_view name) {
  if (name.ends_with(':')) name.remove_suffix(1);
  std::string word(name);
  // ASCII letters only: the user's locale must not change which names are devices.
  std::transform(word.begin(), word.end(), word.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  if (word == "LPT1" || word == "PRN") return Device::kPrinter1;
  if (word == "LPT2") return Device::kPrinter2;
  if (word == "LPT3") return Device::kPrinter3;
  if (word == "NUL") return Device::kNul;
  return Device::kNone;
}

// Opens without waiting (a FIFO without a reader fails with ENXIO instead of blocking),
// then makes the descriptor blocking again so writes go through whole.
std::optional<int> open_descriptor(const std::string& name, int flags) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) < 0) {
    ::close(fd);
    return std::nullopt;
  }
  return fd;
}

std::optional<std::string> find_on_path(std::string_view program) {
  const char* const path = std::getenv("PATH");
  const std::string_view dirs = path != nullptr ? path : "/bin:/usr/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const std::string_view dir = dirs.substr(start, end - start);
    // An empty entry is the current folder, as for the shell's own search.
    const std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + std::string(program);
    struct stat st;
    if (::stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// A write to a pipe or FIFO whose reader is gone raises SIGPIPE, which would end the
// program. While one of these lives, SIGPIPE is blocked in this thread; one raised by
// our own write is taken off the pending set before the old mask returns.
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

// Writes every byte unless an error stops it; partial writes and EINTR go on.
void write_all(int fd, std::span<const std::uint8_t> bytes) {
  SigpipeBlock block;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      if (n < 0) block.note_error(errno);
      return;
    }
  }
}

int milliseconds_until(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0));
}

// As write_all, on a non-blocking descriptor, giving up at the deadline.
void write_all_until(int fd, std::span<const std::uint8_t> bytes, Clock::time_point deadline) {
  SigpipeBlock block;
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      const int wait = milliseconds_until(deadline);
      if (wait == 0 || (::poll(&ready, 1, wait) < 0 && errno != EINTR)) return;
      continue;
    }
    if (n < 0) block.note_error(errno);
    return;
  }
}

// Reaps the child, killing it if it has not ended by the deadline.
void reap_until(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return;
    if (Clock::now() >= deadline) break;
    ::poll(nullptr, 0, 10);
  }
  ::kill(pid, SIGKILL);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

class SpawnSetup {
 public:
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// Runs the spooler directly, with no shell between, and feeds it the text as one job.
// Its own output goes to /dev/null so it cannot draw over the viewer's screen, and it
// runs in a session of its own, so it has no terminal to prompt on.
void spool(const Spooler& spooler) {
  int ends[2];
  if (::pipe2(ends, O_CLOEXEC) < 0) return;
  const int read_end = ends[0];
  const int write_end = ends[1];

  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, read_end, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  const std::string name = spooler.program.substr(spooler.program.rfind('/') + 1);
  std::vector<char> arg0(name.begin(), name.end());
  arg0.push_back('\0');
  char* const argv[] = {arg0.data(), nullptr};

  pid_t pid;
  const int spawned =
      posix_spawn(&pid, spooler.program.c_str(), &setup.actions, &setup.attributes, argv, environ);
  ::close(read_end);
  if (spawned != 0) {
    ::close(write_end);
    return;
  }
  const Clock::time_point deadline = Clock::now() + kSpoolerTime;
  const int status = ::fcntl(write_end, F_GETFL);
  if (status >= 0 && ::fcntl(write_end, F_SETFL, status | O_NONBLOCK) == 0) {
    write_all_until(write_end, spooler.text, deadline);
  }
  ::close(write_end);  // end of the job's text
  reap_until(pid, deadline);
}

}  // namespace

struct DeviceFileService::Target {
  std::variant<Descriptor, Spooler, Discard> to;
};

DeviceFileService::DeviceFileService(std::function<void()> on_terminal_written)
    : on_terminal_written_(std::move(on_terminal_written)) {}

// Anything still open is closed quietly: no job is spooled and no callback runs while
// the service goes away.
DeviceFileService::~DeviceFileService() {
  for (const auto& [handle, target] : targets_) {
    if (const auto* d = std::get_if<Descriptor>(&target->to)) ::close(d->fd);
  }
}

console::FileService::Handle DeviceFileService::add(std::unique_ptr<Target> target) {
  Handle handle = kFirstHandle;
  while (targets_.contains(handle)) ++handle;
  targets_.emplace(handle, std::move(target));
  return handle;
}

namespace {

using Target = DeviceFileService::Target;

// Each of these gives no target when the name cannot be written.
std::unique_ptr<Target> descriptor_target(std::optional<int> fd) {
  if (!fd) return nullptr;
  const bool terminal = ::isatty(*fd) == 1;
  return std::make_unique<Target>(Descriptor{*fd, terminal});
}

// The port device when it opens, else the spooler when there is one.
std::unique_ptr<Target> printer_target(int port) {
  if (auto target =
          descriptor_target(open_descriptor("/dev/lp" + std::to_string(port), O_WRONLY))) {
    return target;
  }
  std::optional<std::string> program = find_on_path("lp");
  if (!program) program = find_on_path("lpr");
  if (!program) return nullptr;
  return std::make_unique<Target>(Spooler{*program, {}});
}

std::unique_ptr<Target> device_target(Device device) {
  switch (device) {
    case Device::kPrinter1:
      return printer_target(0);
    case Device::kPrinter2:
      return printer_target(1);
    case Device::kPrinter3:
      return printer_target(2);
    case Device::kNul:
      return std::make_unique<Target>(Discard{});
    case Device::kNone:
      break;
  }
  return nullptr;
}

}  // namespace

std::optional<console::FileService::Handle> DeviceFileService::create(const std::string& name) {
  const Device device = device_of(name);
  std::unique_ptr<Target> target =
      device != Device::kNone
          ? device_target(device)
          : descriptor_target(open_descriptor(name, O_WRONLY | O_CREAT | O_TRUNC));
  if (!target) return std::nullopt;
  return add(std::move(target));
}

// A device opens as it is created: a printer is never a file to reopen.
std::optional<console::FileService::Handle> DeviceFileService::open(const std::string& name) {
  const Device device = device_of(name);
  std::unique_ptr<Target> target;
  if (device != Device::kNone) {
    target = device_target(device);
  } else {
    std::optional<int> fd = open_descriptor(name, O_RDWR);
    struct stat st;
    if (fd && ::fstat(*fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
      // Opened for reading too, a FIFO would have its reader in us and swallow the
      // text; write-only, it fails as in create when nobody else reads it.
      ::close(*fd);
      fd = open_descriptor(name, O_WRONLY);
    }
    target = descriptor_target(fd);
  }
  if (!target) return std::nullopt;
  return add(std::move(target));
}

void DeviceFileService::write(Handle handle, std::span<const std::uint8_t> bytes) {
  const auto found = targets_.find(handle);
  if (found == targets_.end()) return;
  Target& target = *found->second;
  if (const auto* d = std::get_if<Descriptor>(&target.to)) {
    write_all(d->fd, bytes);
  } else if (auto* s = std::get_if<Spooler>(&target.to)) {
    s->text.insert(s->text.end(), bytes.begin(), bytes.end());
  }
}

void DeviceFileService::close(Handle handle) {
  const auto found = targets_.find(handle);
  if (found == targets_.end()) return;
  const std::unique_ptr<Target> target = std::move(found->second);
  targets_.erase(found);
  if (const auto* d = std::get_if<Descriptor>(&target->to)) {
    ::close(d->fd);
    if (d->terminal && on_terminal_written_) on_terminal_written_();
  } else if (const auto* s = std::get_if<Spooler>(&target->to)) {
    spool(*s);
  }
}

}  // namespace devices
