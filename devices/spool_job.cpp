// The spool job: the spooler spawned with no shell, the text as UTF-8 through a pipe, a feeder that
// reaps.
#include "devices/spool_job.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <limits>
#include <system_error>
#include <thread>
#include <utility>

#include "console/cp437.h"
#include "devices/descriptor_write.h"

extern char** environ;

namespace devices {
namespace {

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

// Runs `args` with `read_end` as its standard input; its pid, or the spawn's error.
std::pair<pid_t, int> spawn(const std::vector<std::string>& args, int read_end) {
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, read_end, STDIN_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, STDOUT_FILENO, STDERR_FILENO);
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
  // Nothing else of ours, nor what our own parent left open, reaches the spooler: it
  // could be a terminal.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, STDERR_FILENO + 1);
#endif
  // The spooler starts as from a fresh shell: nothing blocked, SIGPIPE and the job
  // control signals at their defaults whatever the viewer does with them.
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  sigset_t defaults;
  sigemptyset(&defaults);
  for (const int sig : {SIGPIPE, SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGTSTP, SIGTTIN, SIGTTOU}) {
    sigaddset(&defaults, sig);
  }
  posix_spawnattr_setsigdefault(&setup.attributes, &defaults);
  posix_spawnattr_setflags(&setup.attributes,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error =
      posix_spawnp(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), environ);
  return {pid, error};
}

// Writes what is left of the text at the spooler's pace, ends its input and waits for
// the spooler to end. Runs on a thread of its own with every signal blocked, so the viewer's
// handlers and its key wait see all signals as before.
void feed_and_reap(pid_t pid, int pipe_fd, const std::string& text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  write_through(pipe_fd, {bytes, text.size()}, Patience{});
  ::close(pipe_fd);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

std::vector<std::string> spooler_arguments(std::string_view program, const std::string& title,
                                           const std::string& queue) {
  const bool lp = program == "lp";
  std::vector<std::string> args{std::string(program)};
  if (!title.empty()) args.insert(args.end(), {lp ? "-t" : "-T", title});
  if (!queue.empty()) args.insert(args.end(), {lp ? "-d" : "-P", queue});
  return args;
}

std::optional<SpoolJob> SpoolJob::start(const std::string& title, const std::string& queue) {
  for (const std::string_view program : {"lp", "lpr"}) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) < 0) return std::nullopt;
    const auto [pid, error] = spawn(spooler_arguments(program, title, queue), ends[0]);
    ::close(ends[0]);
    if (error == 0) return SpoolJob(pid, ends[1]);
    ::close(ends[1]);
  }
  return std::nullopt;
}

SpoolJob::SpoolJob(SpoolJob&& other) noexcept
    : pid_(other.pid_),
      pipe_fd_(std::exchange(other.pipe_fd_, -1)),
      text_(std::move(other.text_)) {}

SpoolJob::~SpoolJob() {
  if (pipe_fd_ >= 0) hand_over({});
}

void SpoolJob::add(std::span<const std::uint8_t> text) { text_ += console::to_utf8(text); }

void SpoolJob::submit() {
  if (pipe_fd_ >= 0) hand_over(std::exchange(text_, {}));
}

void SpoolJob::hand_over(std::string text) {
  const pid_t pid = pid_;
  const int fd = std::exchange(pipe_fd_, -1);
  // A pipe that holds the whole job takes it here and now, so the job is the spooler's
  // even if the viewer ends before the spooler reads a byte. The pipe is still empty, so
  // a text no larger than it never blocks. Where the system allows no pipe that large,
  // the feeder waits on the spooler for the text instead.
  const int capacity = ::fcntl(fd, F_GETPIPE_SZ);
  if (capacity >= 0 && text.size() > static_cast<std::size_t>(capacity) &&
      text.size() <= static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    ::fcntl(fd, F_SETPIPE_SZ, static_cast<int>(text.size()));
  }
  const int room = ::fcntl(fd, F_GETPIPE_SZ);
  if (room >= 0 && text.size() <= static_cast<std::size_t>(room)) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    write_through(fd, {bytes, text.size()}, Patience{});
    text.clear();
  }
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &old);  // the new thread starts with this mask
  try {
    std::thread(feed_and_reap, pid, fd, std::move(text)).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the job is dropped rather than the viewer made to wait. The
    // spooler sees its input end, queues nothing and is reaped when it has gone.
    ::close(fd);
    ::waitpid(pid, nullptr, WNOHANG);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
}

}  // namespace devices
