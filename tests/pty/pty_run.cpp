// The pty run: start the child on a pty, pump its output, sync, wait, resize,
// reap.
#include "pty/pty_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "terminal/key_decoder.h"

namespace pty {
namespace {

using Clock = std::chrono::steady_clock;

// A frame in synchronized output ends by releasing the update it began with.
constexpr std::string_view kFrameEnd = "\x1b[?2026l";
// Quiet output long enough to trust that nothing more is coming for a key.
constexpr Millis kQuiet{100};
// Quiet enough once a frame has ended: a key gives at most one frame.
constexpr Millis kQuietAfterFrame{20};
// After bytes that may still be waiting in the key decoder (a lone ESC, a sequence not
// yet ended) the program acts only once its wait runs out: give it that long and a margin
// for a loaded machine.
constexpr Millis kUnfinishedWait = terminal::KeyDecoder::kEscWait + Millis{150};

// Whether the bytes end in an ESC that what follows could still join: ESC alone, or
// CSI or SS3 without its final byte.
bool unfinished(std::string_view sent) {
  const auto esc = sent.rfind('\x1b');
  if (esc == std::string_view::npos) return false;
  const std::string_view tail = sent.substr(esc + 1);
  if (tail.empty()) return true;
  if (tail[0] != '[' && tail[0] != 'O') return false;
  if (tail.size() == 1) return true;
  const char last = tail.back();
  return tail[0] == '[' && (last < 0x40 || last > 0x7E || tail == "[[");
}

// What the child inherits from the test besides what the launch names.
constexpr const char* kPassedOn[] = {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS",
                                     "LSAN_OPTIONS"};

void set_cloexec(int fd) { fcntl(fd, F_SETFD, fcntl(fd, F_GETFD) | FD_CLOEXEC); }

// The child's side of the terminal, set up before it runs the program: system calls only,
// so a child that shares this process's memory until its exec may run it too. False: the
// working folder could not be entered.
bool set_up_child(int master, int slave, const char* cwd) {
  // The test runner may ignore or block signals; the program gets a normal start.
  for (const int sig :
       {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGWINCH, SIGCHLD})
    std::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  // Fatal signals are part of the tests: they must leave no core files behind.
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  setsid();
  ioctl(slave, TIOCSCTTY, 0);
  dup2(slave, 0);
  dup2(slave, 1);
  dup2(slave, 2);
  // A body runs without exec, so close-on-exec closes nothing: a master left open
  // here would keep the terminal from ever hanging up.
  close(master);
  close(slave);
  return cwd == nullptr || chdir(cwd) == 0;
}

// A program started straight away runs in a child that borrows this process's memory until
// its exec (vfork): a fork would first copy the page tables of the whole test process, and
// the benchmark, whose process grows with the runs it keeps, would count that copy and its
// undoing in the program's start-up.
[[gnu::noinline]] pid_t spawn(int master, int slave, const char* cwd, char* const* argv,
                              char* const* envp) {
  const pid_t pid = vfork();
  if (pid == 0) {
    if (!set_up_child(master, slave, cwd)) _exit(126);
    execve(argv[0], argv, envp);
    _exit(127);
  }
  return pid;
}

}  // namespace

Launch launch(std::string program, bool truecolour) {
  Launch l;
  l.program = std::move(program);
  if (truecolour) l.env.emplace_back("COLORTERM", "truecolor");
  return l;
}

std::string ExitInfo::describe() const {
  if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status)) return "killed by signal " + std::to_string(WTERMSIG(status));
  return "wait status " + std::to_string(status);
}

std::optional<std::chrono::microseconds> cpu_time(pid_t pid) {
  clockid_t clock{};
  timespec ts{};
  if (clock_getcpuclockid(pid, &clock) != 0 || clock_gettime(clock, &ts) != 0) return std::nullopt;
  return std::chrono::microseconds(ts.tv_sec * 1000000LL + ts.tv_nsec / 1000);
}

std::chrono::microseconds cpu_time(const rusage& u) {
  return std::chrono::microseconds((u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000LL +
                                   u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

PtyRun::PtyRun(const Launch& how)
    : emulator_(how.rows, how.columns,
                [this, sync = how.synchronized_output](std::string_view reply) {
                  constexpr std::string_view kUnknown = "\x1b[?2026;0$y";
                  if (sync && reply == kUnknown) {
                    write_master("\x1b[?2026;2$y");
                    return;
                  }
                  write_master(reply);
                }),
      find_reader_(how.key_reader) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(how.rows);
  size.ws_col = static_cast<unsigned short>(how.columns);
  // openpty rather than forkpty: the slave stays open on this side as well.
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
    throw std::runtime_error("openpty failed");
  set_cloexec(master_);
  set_cloexec(slave_);
  emulator_.feed(how.shown_before);

  // Everything the child needs is built before fork: after it only system calls.
  std::vector<std::string> env_strings;
  for (const char* name : kPassedOn)
    if (const char* v = std::getenv(name)) env_strings.push_back(std::string(name) + "=" + v);
  for (const auto& [name, value] : how.env) env_strings.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (std::string& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> arg_strings{how.program};
  arg_strings.insert(arg_strings.end(), how.arguments.begin(), how.arguments.end());
  std::vector<char*> args;
  for (std::string& a : arg_strings) args.push_back(a.data());
  args.push_back(nullptr);
  char* const* argv = args.data();
  // What the child becomes once it is set up: the body's result, or the program.
  const auto become = [&]() -> int {
    if (how.body) return how.body();
    execve(argv[0], argv, envp.data());
    return 127;
  };
  const char* cwd = how.cwd.empty() ? nullptr : how.cwd.c_str();

  int pid_pipe[2] = {-1, -1};
  if (how.job_control && pipe2(pid_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (!how.body && !how.in_child && !how.job_control) {
    child_ = spawn(master_, slave_, cwd, argv, envp.data());
    if (child_ < 0) throw std::runtime_error("vfork failed");
    pid_ = child_;
    return;
  }
  child_ = fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    if (!set_up_child(master_, slave_, cwd)) _exit(126);
    if (how.in_child) how.in_child();
    if (how.job_control) {
      const pid_t job = fork();
      if (job == 0) {
        // Into the foreground before the program runs, or its first tcsetattr stops it.
        setpgid(0, 0);
        std::signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(0, getpid());
        std::signal(SIGTTOU, SIG_DFL);
        _exit(become());
      }
      // A hang-up reaches the job on its own; this shell outlives it to report it.
      for (const int sig : {SIGHUP, SIGINT, SIGTERM}) std::signal(sig, SIG_IGN);
      [[maybe_unused]] const ssize_t told = write(pid_pipe[1], &job, sizeof job);
      int status = 0;
      while (waitpid(job, &status, 0) < 0 && errno == EINTR) {
      }
      // End as the job ended, so the test sees its status.
      if (WIFSIGNALED(status)) {
        std::signal(WTERMSIG(status), SIG_DFL);
        kill(getpid(), WTERMSIG(status));
      }
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 125);
    }
    _exit(become());
  }
  pid_ = child_;
  if (how.job_control) {
    close(pid_pipe[1]);
    pollfd p{pid_pipe[0], POLLIN, 0};
    if (poll(&p, 1, 5000) != 1 ||
        read(pid_pipe[0], &pid_, sizeof pid_) != static_cast<ssize_t>(sizeof pid_))
      pid_ = child_;
    close(pid_pipe[0]);
  }
}

PtyRun::~PtyRun() {
  if (running()) {
    kill(pid_, SIGKILL);
    kill(child_, SIGKILL);
    reap(0);
  }
  if (master_ >= 0) close(master_);
  close(slave_);
}

void PtyRun::send(std::string_view bytes) {
  if (find_reader_ && !reader_) reader_ = find_reader_();
  read_mark_ = bytes_read();
  sent_size_ = bytes.size();
  sent_mark_ = output_.size();
  sent_at_ = Clock::now();
  sent_unfinished_ = unfinished(bytes);
  write_master(bytes);
}

void PtyRun::write_master(std::string_view bytes) {
  if (master_ < 0) return;
  while (!bytes.empty()) {
    const ssize_t n = write(master_, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

bool PtyRun::read_some(Millis wait) {
  if (master_ < 0) {
    std::this_thread::sleep_for(wait);
    return false;
  }
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(wait.count())) <= 0) return false;
  char buf[65536];
  const ssize_t n = read(master_, buf, sizeof buf);
  if (n <= 0) {
    // EIO: no slave left open; cannot happen while this side holds one, but never spin.
    if (n < 0 && errno != EINTR && errno != EAGAIN) std::this_thread::sleep_for(wait);
    return false;
  }
  take_output(std::string_view(buf, static_cast<std::size_t>(n)));
  return true;
}

void PtyRun::take_output(std::string_view got) {
  if (marker_.empty()) {
    output_.append(got);
    emulator_.feed(got);
    return;
  }
  held_.append(got);
  std::string pass;
  const auto at = held_.find(marker_);
  if (at != std::string::npos) {
    pass = held_.substr(0, at) + held_.substr(at + marker_.size());
    held_.clear();
    marker_.clear();
  } else {
    // Only a tail shorter than the marker can still be its start.
    const std::size_t keep = std::min(held_.size(), marker_.size() - 1);
    pass = held_.substr(0, held_.size() - keep);
    held_.erase(0, pass.size());
  }
  output_.append(pass);
  emulator_.feed(pass);
}

bool PtyRun::reap(int flags) {
  if (exit_) return true;
  int status = 0;
  rusage usage{};
  // A shell's usage includes the job it waited for.
  if (wait4(child_, &status, flags, &usage) != child_) return false;
  exit_ = ExitInfo{status, usage};
  return true;
}

std::size_t PtyRun::unread_input() const {
  int n = 0;
  if (ioctl(slave_, FIONREAD, &n) != 0) return 0;
  return static_cast<std::size_t>(n);
}

char PtyRun::state() const { return state_of(pid_); }

char PtyRun::state_of(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The state follows the command name, which is in parentheses and may hold spaces.
  const auto close = line.rfind(')');
  if (close == std::string::npos || close + 2 >= line.size()) return '?';
  return line[close + 2];
}

bool PtyRun::settle(Millis limit) {
  const auto deadline = Clock::now() + limit;
  auto last_output = Clock::now();
  while (Clock::now() < deadline) {
    if (read_some(Millis(5))) {
      last_output = Clock::now();
      continue;
    }
    if (reap(WNOHANG)) {
      while (read_some(Millis(0))) {
      }
      sync();
      return true;
    }
    const std::string_view since = std::string_view(output_).substr(sent_mark_);
    const bool frame_ended = since.ends_with(kFrameEnd);
    const Millis quiet = std::chrono::duration_cast<Millis>(Clock::now() - last_output);
    const bool may_wait = sent_unfinished_ && Clock::now() - sent_at_ < kUnfinishedWait;
    // Within the program's wait for the rest of a key, quiet output proves nothing yet.
    if (may_wait || quiet < (frame_ended ? kQuietAfterFrame : kQuiet) || unread_input() != 0 ||
        !input_read() || state_of(reader()) == 'R')
      continue;
    // Quiet is no proof that the output is all here: under load the pty may still hold
    // part of a frame the program has long written. Whatever the sync brings in starts
    // the wait for quiet again.
    const std::size_t before = output_.size();
    if (!sync()) return false;
    if (output_.size() == before) return true;
    last_output = Clock::now();
  }
  return false;
}

bool PtyRun::input_read() const {
  if (!read_mark_) return true;
  const auto now = bytes_read();
  // Unknown (no /proc/PID/io): the other signs must do.
  return !now || *now - *read_mark_ >= sent_size_;
}

std::optional<std::uint64_t> PtyRun::bytes_read() const { return reader_io("rchar:"); }

std::optional<std::uint64_t> PtyRun::reader_io(std::string_view name) const {
  if (find_reader_ && !reader_) return std::nullopt;
  std::ifstream io("/proc/" + std::to_string(reader()) + "/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == name) return value;
  return std::nullopt;
}

bool PtyRun::reader_waits_for_keys() {
  if (!find_reader_) return true;
  if (!reader_) reader_ = find_reader_();
  const auto written = reader_io("wchar:");
  return written && *written > 0 && state_of(reader()) == 'S';
}

bool PtyRun::pump_until(const std::function<bool()>& done, Millis limit) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    read_some(Millis(5));
    if (reap(WNOHANG)) {
      while (read_some(Millis(0))) {
      }
      return done();
    }
  }
  return true;
}

bool PtyRun::output_shows(std::string_view needle, std::size_t from, Millis limit) {
  return pump_until([&] { return output_.find(needle, from) != std::string::npos; }, limit);
}

bool PtyRun::sync(Millis limit) {
  if (master_ < 0) return false;
  // Written on the program's side of the terminal, a marker comes out of the master
  // after every byte written there before it: once it is back, the emulator has read
  // them all. Through a descriptor of its own, so that it can be non-blocking without
  // changing the one the child shares, and the master is read while the marker waits
  // for room. It is taken out again, so neither output() nor the emulator sees it.
  char name[128];
  if (ttyname_r(slave_, name, sizeof name) != 0) return false;
  const int fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  marker_ = "\x1b_pty-sync-" + std::to_string(++syncs_) + "\x1b\\";
  std::string_view left = marker_;
  const auto written = [&] {
    while (!left.empty()) {
      const ssize_t n = write(fd, left.data(), left.size());
      if (n <= 0) return false;
      left.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
  };
  // Not pump_until: a program that has ended must not cut the wait short.
  const auto deadline = Clock::now() + limit;
  bool back = false;
  while (!(back = written() && marker_.empty()) && Clock::now() < deadline) read_some(Millis(5));
  close(fd);
  if (!back) {
    // Never seen: give back what was held, and stop looking for it.
    const std::string rest = std::move(held_);
    held_.clear();
    marker_.clear();
    output_.append(rest);
    emulator_.feed(rest);
  }
  return back;
}

bool PtyRun::wait_stopped(Millis limit) {
  return pump_until([this] { return state() == 'T'; }, limit) && sync(limit);
}

bool PtyRun::wait_first_frame(Millis limit) {
  // A terminal without synchronized output gets frames without the closing sequence:
  // the first frame is there once output has begun and the program waits, quiet. A
  // client that draws for another program (tmux) shows output of its own long before
  // the program has drawn: there the program itself must have written and be waiting.
  const bool framed =
      pump_until([this] { return !output_.empty() && reader_waits_for_keys(); }, limit);
  return framed && settle() && running();
}

void PtyRun::resize(int rows, int columns) {
  emulator_.resize(rows, columns);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  sent_mark_ = output_.size();
  read_mark_.reset();
  ioctl(master_, TIOCSWINSZ, &size);
}

void PtyRun::signal(int sig) {
  sent_mark_ = output_.size();
  read_mark_.reset();
  if (!exit_) kill(pid_, sig);
}

void PtyRun::close_master() {
  if (master_ >= 0) close(master_);
  master_ = -1;
}

std::optional<ExitInfo> PtyRun::wait_exit(Millis limit) {
  const auto deadline = Clock::now() + limit;
  while (!reap(WNOHANG)) {
    if (Clock::now() >= deadline) return std::nullopt;
    read_some(Millis(5));
  }
  while (read_some(Millis(0))) {
  }
  sync();
  return exit_;
}

termios PtyRun::slave_modes() const {
  termios t{};
  tcgetattr(slave_, &t);
  return t;
}

}  // namespace pty
