// The tmux terminal: its private configuration, the client's launch and the server's end.
#include "pty/tmux_terminal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

extern char** environ;

namespace pty {
namespace {

// Runs tmux with `args` and waits for it; its exit status, or -1 when it could not start.
// What it prints goes to `out` when given, and nowhere otherwise; its errors nowhere.
int run_tmux(std::vector<std::string> args, std::string* out = nullptr) {
  args.insert(args.begin(), "tmux");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipe_fds[2] = {-1, -1};
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
  // "no server running" while the server starts, or once it has gone, is no news.
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "tmux", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipe_fds[1]);
  if (spawned == 0) {
    char buf[4096];
    ssize_t n = 0;
    while ((n = read(pipe_fds[0], buf, sizeof buf)) != 0)
      if (n > 0 && out != nullptr)
        out->append(buf, static_cast<std::size_t>(n));
      else if (n < 0 && errno != EINTR)
        break;
  }
  close(pipe_fds[0]);
  if (spawned != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TmuxTerminal::TmuxTerminal(const std::string& pane_term, bool tmux_variable)
    : socket_((dir_.path() / "socket").string()),
      config_((dir_.path() / "tmux.conf").string()),
      tmux_variable_(tmux_variable) {
  // No status line: the pane is the whole window. A short escape time, so a lone Esc
  // reaches the program soon; the keys of one step arrive in one write anyway.
  std::ofstream(config_) << "set -g status off\n"
                            "set -g default-terminal "
                         << pane_term
                         << "\n"
                            "set -g escape-time 10\n";
}

TmuxTerminal::~TmuxTerminal() { run_tmux({"-S", socket_, "kill-server"}); }

bool TmuxTerminal::available() { return run_tmux({"-V"}) == 0; }

std::string TmuxTerminal::version() {
  std::string out;
  if (run_tmux({"-V"}, &out) != 0) return {};
  if (out.starts_with("tmux ")) out.erase(0, 5);
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

bool TmuxTerminal::capture_pane_output(pty::Millis limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  const auto wait = [] { std::this_thread::sleep_for(std::chrono::milliseconds(2)); };
  while (!pane_pid()) {
    if (std::chrono::steady_clock::now() > until) return false;
    wait();
  }
  if (run_tmux({"-S", socket_, "pipe-pane", "-O", "cat >> '" + capture_ + "'"}) != 0) return false;
  // The pane's shell opens the FIFO to read; until it has, opening it to write fails.
  int fd = -1;
  while ((fd = open(gate_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    wait();
  }
  const bool told = write(fd, "\n", 1) == 1;
  close(fd);
  return told;
}

std::optional<pid_t> TmuxTerminal::pane_pid() const {
  std::string out;
  if (run_tmux({"-S", socket_, "list-panes", "-F", "#{pane_pid}"}, &out) != 0) return std::nullopt;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(out.data(), out.data() + out.size(), pid);
  if (error != std::errc() || end == out.data() || pid <= 0) return std::nullopt;
  return pid;
}

pty::Launch TmuxTerminal::launch(const std::string& program,
                                 const std::vector<std::pair<std::string, std::string>>& env,
                                 const std::string& capture) {
  // The pane's shell execs the program (env execs it in turn), so the pane keeps its pid.
  std::string command =
      "exec " + std::string(tmux_variable_ ? "" : "env -u TMUX ") + "'" + program + "'";
  capture_ = capture;
  if (!capture_.empty()) {
    gate_ = (dir_.path() / "gate").string();
    mkfifo(gate_.c_str(), 0600);
    command = "read _ < '" + gate_ + "'; " + command;
  }
  args_ = {"tmux", "-S", socket_, "-f", config_, "new-session", command};
  env_.clear();
  for (const char* name : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
    if (const char* v = std::getenv(name)) env_.push_back(std::string(name) + "=" + v);
  for (const auto& [name, value] : env) env_.push_back(name + "=" + value);
  argv_.clear();
  for (std::string& a : args_) argv_.push_back(a.data());
  argv_.push_back(nullptr);
  envp_.clear();
  for (std::string& e : env_) envp_.push_back(e.data());
  envp_.push_back(nullptr);
  pty::Launch how;
  how.env = env;
  // The server reads the terminal the client hands it and passes keys on to the pane,
  // whose program ("exec" keeps the pane's pid) shows by its own read count that it has
  // a key; tmux's encoding of a key is never shorter than the one the test sends.
  how.key_reader = [this] { return pane_pid(); };
  how.body = [this] {
    execvpe("tmux", argv_.data(), envp_.data());
    return 127;
  };
  return how;
}

}  // namespace pty
