// A program running in a pseudo-terminal whose output a terminal emulator reads: a built
// executable, or a function of the test run in a forked child.
#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pty/emulator.h"

namespace pty {

using Millis = std::chrono::milliseconds;

struct Launch {
  std::string program;                 // path of the executable
  std::vector<std::string> arguments;  // its arguments, after its own name
  // Run in the forked child instead of executing `program`; its result is the exit
  // status. The environment below is then the test's own.
  std::function<int()> body;
  // Run in the child once its signals and terminal are set up, before the program or
  // the body: for a disposition the test wants it to inherit (nohup's SIGHUP ignored).
  std::function<void()> in_child;
  int rows = 25;
  int columns = 80;
  // The child's whole environment beside PATH, HOME and the sanitizers' options.
  std::vector<std::pair<std::string, std::string>> env = {
      {"TERM", "xterm-256color"}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}};
  std::string cwd;  // empty: the test's own
  // Started as a shell starts a job: in a process group of its own, in the foreground,
  // under a session leader that waits for it. Without it the program leads the session
  // and its group is orphaned, so the kernel drops a stop signal's stop.
  bool job_control = false;
  // The process whose read count and state show that a key was taken and acted on, when
  // that is not the child: a tmux client hands the terminal to its server, which passes
  // the keys on to the program in its pane. Asked at each send until it names one;
  // nothing while it is not known, and then only quiet output and a sync show a key done.
  std::function<std::optional<pid_t>()> key_reader;
  // The terminal says it has synchronized output: libvterm's answer to DECRQM for mode
  // 2026 ("not recognised") goes to the program as "reset", as a terminal with the mode
  // answers. libvterm ignores the mode itself, so the screens are the same either way.
  bool synchronized_output = false;
  // What the terminal shows before the program starts: the shell's earlier output.
  std::string shown_before;
};

// The environment a colour mode runs in: 16 colours, or COLORTERM=truecolor.
Launch launch(std::string program, bool truecolour);

struct ExitInfo {
  int status = 0;  // as waitpid gives it
  rusage usage{};
  std::string describe() const;
};

// CPU time (user + system) a process has used so far; nothing once it is gone.
std::optional<std::chrono::microseconds> cpu_time(pid_t pid);
std::chrono::microseconds cpu_time(const rusage& usage);

// Owns the child, the master and the emulator. The slave stays open here too, so its
// modes can be read and its unread input counted; every wait has a time limit and a
// child still alive at the end is killed.
class PtyRun {
 public:
  explicit PtyRun(const Launch& how);
  ~PtyRun();
  PtyRun(const PtyRun&) = delete;
  PtyRun& operator=(const PtyRun&) = delete;

  // Writes to the master, as the terminal does for a key press.
  void send(std::string_view bytes);
  // Reads output until the program is done with what it was sent: its input read (by
  // its own count), no output for a while (less once a whole frame has come, unless the
  // input may still sit in the Esc wait), not running, and everything it wrote read
  // (sync). False when `limit` ran out first.
  bool settle(Millis limit = Millis(5000));
  // Reads output until `done` holds after a read, or `limit` passes.
  bool pump_until(const std::function<bool()>& done, Millis limit);
  // Settles after the first whole frame; false if none came.
  bool wait_first_frame(Millis limit = Millis(10000));
  // Reads output until `needle` shows at or after `from`; false when `limit` ran out.
  bool output_shows(std::string_view needle, std::size_t from = 0, Millis limit = Millis(3000));
  // Reads until the emulator has read everything written to the terminal before the
  // call. For a stopped or finished program, whose last bytes may still be on their
  // way through the pty when its state changes: probe the emulator only after this.
  bool sync(Millis limit = Millis(2000));
  // Waits until the program is stopped, then syncs.
  bool wait_stopped(Millis limit = Millis(2000));
  // New window size: the emulator first, then the pty, which signals the child.
  void resize(int rows, int columns);
  void signal(int sig);
  // The terminal goes away: the child's side hangs up.
  void close_master();
  // Waits for the child to end, reading its output meanwhile and then all of it;
  // nothing on timeout.
  std::optional<ExitInfo> wait_exit(Millis limit);

  const Emulator& screen() const { return emulator_; }
  Emulator& emulator() { return emulator_; }
  const std::string& output() const { return output_; }
  pid_t pid() const { return pid_; }  // the program's, even under a job-control shell
  bool running() const { return !exit_; }
  termios slave_modes() const;
  // The program's state letter in /proc ('S' sleeping, 'R' running, 'T' stopped).
  char state() const;
  // The same letter for any process; '?' when it is gone.
  static char state_of(pid_t pid);

 private:
  void write_master(std::string_view bytes);
  // Reads what is there within `wait`; false when nothing came.
  bool read_some(Millis wait);
  bool reap(int flags);
  std::size_t unread_input() const;
  // Whether the key reader has read at least the bytes of the latest send: the pty may
  // hold them for a while before they can be read at all, when no count shows them.
  bool input_read() const;
  // The process that reads the keys: the program, or the launch's key reader once known.
  pid_t reader() const { return reader_.value_or(pid_); }
  // What the key reader has read so far, from /proc/PID/io; nothing when that is unknown.
  std::optional<std::uint64_t> bytes_read() const;
  // The key reader's `name` count (rchar:, wchar:) in /proc/PID/io; nothing when unknown.
  std::optional<std::uint64_t> reader_io(std::string_view name) const;
  // Whether a key reader other than the child has written and now sleeps, as the program
  // does after its first frame while it waits for a key; true when there is none.
  bool reader_waits_for_keys();
  // Appends output read from the master, minus a sync marker, and feeds the emulator.
  void take_output(std::string_view got);

  Emulator emulator_;
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  pid_t child_ = -1;  // the direct child: the program, or the shell that waits for it
  std::optional<ExitInfo> exit_;
  std::string output_;
  std::size_t sent_mark_ = 0;               // output_ size when the latest input was sent
  std::optional<std::uint64_t> read_mark_;  // bytes the program had read by then
  std::function<std::optional<pid_t>()> find_reader_;
  std::optional<pid_t> reader_;  // the key reader, once found
  std::size_t sent_size_ = 0;    // and how many it was sent
  std::chrono::steady_clock::time_point sent_at_;
  bool sent_unfinished_ = false;  // the latest input may wait in the decoder
  std::string marker_;            // the sync marker still to come back; empty: none
  std::string held_;              // read output that may be the start of the marker
  int syncs_ = 0;
};

}  // namespace pty
