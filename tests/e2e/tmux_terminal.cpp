// The tmux terminal: its private configuration, the client's launch and the server's end.
#include "e2e/tmux_terminal.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

extern char** environ;

namespace e2e {
namespace {

// Runs tmux with `args` and waits for it; its exit status, or -1 when it could not start.
int run_tmux(std::vector<std::string> args) {
  args.insert(args.begin(), "tmux");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "tmux", nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TmuxTerminal::TmuxTerminal(const std::string& pane_term)
    : socket_((dir_.path() / "socket").string()), config_((dir_.path() / "tmux.conf").string()) {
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

pty::Launch TmuxTerminal::launch(const std::string& program,
                                 const std::vector<std::pair<std::string, std::string>>& env) {
  args_ = {"tmux", "-S", socket_, "-f", config_, "new-session", "exec '" + program + "'"};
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
  how.reads_terminal = false;  // the server reads the terminal the client hands it
  how.body = [this] {
    execvpe("tmux", argv_.data(), envp_.data());
    return 127;
  };
  return how;
}

}  // namespace e2e
