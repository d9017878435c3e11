// tmux as the terminal under test: a private server whose one pane runs the program, its client on
// the pty.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "pty/pty_run.h"
#include "support/temp_dir.h"

namespace pty {

using testing_support::TempDir;

// A tmux server of the test's own (its socket and configuration in a private folder),
// with no status line, so its one pane is the whole 80 x 25 window. The pty run's
// child is the tmux client: libvterm shows what tmux draws of the pane, so the screen
// read back is tmux's own reading of the program's output. The server is killed when
// this ends.
class TmuxTerminal {
 public:
  // `pane_term`: the TERM tmux gives the pane (its default-terminal). Without
  // `tmux_variable` the pane's program runs with TMUX removed from its environment, as a
  // program on the far side of an ssh from inside tmux does: tmux is then known only by
  // its answers.
  explicit TmuxTerminal(const std::string& pane_term = "tmux-256color", bool tmux_variable = true);
  ~TmuxTerminal();
  TmuxTerminal(const TmuxTerminal&) = delete;
  TmuxTerminal& operator=(const TmuxTerminal&) = delete;

  // The launch of a client whose new session runs `program`; `env` is the client's
  // environment, which the pane inherits (tmux sets the pane's TERM and TMUX).
  // With `capture`, the pane's program waits until capture_pane_output() has set tmux to
  // copy all it writes to that file (pipe-pane), so that none of its bytes is missed.
  pty::Launch launch(const std::string& program,
                     const std::vector<std::pair<std::string, std::string>>& env,
                     const std::string& capture = {});
  // Starts the copy into the launch's capture file and lets the program start; false when
  // the pane did not come within `limit` or tmux refused.
  bool capture_pane_output(pty::Millis limit = pty::Millis(5000));

  // Whether a tmux is installed to run.
  static bool available();
  // Its version as it names it ("3.3a"); empty when none runs.
  static std::string version();
  // The process of the session's one pane (its program, once started); nothing before
  // the server has made it.
  std::optional<pid_t> pane_pid() const;

 private:
  TempDir dir_;
  std::string socket_;
  std::string config_;
  bool tmux_variable_;
  std::string capture_;  // the file the pane's output is copied to; empty: none
  std::string gate_;     // the FIFO the pane's program waits on until the copy runs
  // What the client's exec needs, built before the fork.
  std::vector<std::string> args_;
  std::vector<std::string> env_;
  std::vector<char*> argv_;
  std::vector<char*> envp_;
};

}  // namespace pty
