// Signal handlers and the state they share: the one place that holds process-wide mutable state.
//
// A handler can reach only static storage. Everything here is written while no handler
// of ours is installed (before sigaction puts them in, after it takes them out), and
// handlers only read it, apart from lock-free flags and the self-pipe.
#include "terminal/terminal_signals.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <initializer_list>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "console/key_path.h"
#include "terminal/sequences.h"

namespace terminal {
namespace {

struct HandlerState {
  int tty_fd = -1;
  int out_fd = -1;
  termios cooked{};
  termios raw{};
  const char* restore = nullptr;
  std::size_t restore_size = 0;
  int wake_read = -1;
  int wake_write = -1;
};

HandlerState g_state;
std::atomic<bool> g_resized{false};
std::atomic<bool> g_continued{false};
std::atomic<bool> g_keyboard_pushed{false};
std::atomic<bool> g_input_modes_on{false};
// The terminal was handed back by a stop: a continue takes it again.
std::atomic<bool> g_handed_back{false};
bool g_installed = false;
struct sigaction g_previous[NSIG];
bool g_caught[NSIG];

static_assert(std::atomic<bool>::is_always_lock_free, "flags set in signal handlers");

// Signals whose default ends the process: the terminal must be handed back first.
constexpr int kDeadly[] = {
    SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM, SIGPROF,
    SIGXCPU, SIGXFSZ, SIGSEGV, SIGBUS,  SIGFPE,  SIGILL,  SIGABRT, SIGTRAP,   SIGSYS,
};

// How long the restore waits, all told, for a terminal that takes no bytes.
constexpr int kRestoreBudgetMs = 200;

// Writes what the terminal takes of `p` within the budget; the rest is given up. The
// descriptor is non-blocking meanwhile, since a write to a stalled terminal would block
// with every signal masked.
void write_within(const char* p, std::size_t left, int& budget_ms) {
  while (left > 0) {
    const ssize_t n = write(g_state.out_fd, p, left);
    if (n > 0) {
      p += n;
      left -= static_cast<std::size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && budget_ms > 0) {
      pollfd out{g_state.out_fd, POLLOUT, 0};
      const int step = budget_ms < 20 ? budget_ms : 20;
      budget_ms -= step;
      poll(&out, 1, step);
    } else {
      return;  // the terminal is gone or takes nothing: nothing more to do for it
    }
  }
}

// Writes the pieces to the terminal within one budget, with the descriptor non-blocking
// meanwhile. Async-signal-safe: write(2), poll(2) and fcntl(2) only.
void write_all_within(std::initializer_list<std::string_view> pieces) {
  const int flags = fcntl(g_state.out_fd, F_GETFL);
  if (flags >= 0) fcntl(g_state.out_fd, F_SETFL, flags | O_NONBLOCK);
  int budget_ms = kRestoreBudgetMs;
  for (const std::string_view piece : pieces) write_within(piece.data(), piece.size(), budget_ms);
  if (flags >= 0) fcntl(g_state.out_fd, F_SETFL, flags);
}

// Async-signal-safe: the writes above, tcsetattr(3) and errno only.
void restore_terminal() {
  const int saved_errno = errno;
  write_all_within({g_keyboard_pushed ? kKeyboardPop : std::string_view(),
                    std::string_view(g_state.restore, g_state.restore_size)});
  // TCSANOW: the modes come back at once, not after output that may never drain.
  tcsetattr(g_state.tty_fd, TCSANOW, &g_state.cooked);
  g_handed_back = true;
  errno = saved_errno;
}

// After a stop: raw mode and the input modes back at once, whatever the program is
// waiting in (a stalled print polls the terminal for Esc alone), so no key is echoed or
// cooked meanwhile. Async-signal-safe, as restore_terminal.
void resume_terminal() {
  if (!g_handed_back.exchange(false)) return;  // continued without our stop: nothing undone
  const int saved_errno = errno;
  tcsetattr(g_state.tty_fd, TCSANOW, &g_state.raw);
  write_all_within({g_input_modes_on ? kInputModesOn : std::string_view(),
                    g_keyboard_pushed ? kKeyboardPush : std::string_view()});
  errno = saved_errno;
}

void on_deadly(int sig) {
  restore_terminal();
  // The signal is blocked while its handler runs, so the raised one is delivered, with
  // the previous action, as soon as this returns; a fault repeats and meets it too.
  sigaction(sig, &g_previous[sig], nullptr);
  raise(sig);
}

void wake() {
  const int saved_errno = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t n =
      write(g_state.wake_write, &byte, 1);  // full pipe: already awake
  errno = saved_errno;
}

void on_stop(int) {
  restore_terminal();
  // Stop by SIGTSTP itself, so the shell reports the job as stopped from the terminal.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  struct sigaction ours {};
  sigaction(SIGTSTP, &dfl, &ours);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(SIGTSTP);
  // Here after SIGCONT, or at once in an orphaned process group (a program that tmux
  // or a terminal starts directly), where the kernel drops the stop: either way the
  // terminal needs raw mode and a repaint again, and the next stop this handler.
  sigaction(SIGTSTP, &ours, nullptr);
  resume_terminal();
  g_continued = true;
  wake();
}

void on_resize(int) {
  g_resized = true;
  wake();
}

void on_continue(int) {
  resume_terminal();
  g_continued = true;
  wake();
}

void on_pipe(int) {}

void catch_signal(int sig, void (*handler)(int), bool unless_ignored) {
  struct sigaction previous {};
  sigaction(sig, nullptr, &previous);
  if (unless_ignored && previous.sa_handler == SIG_IGN) return;
  struct sigaction action {};
  action.sa_handler = handler;
  sigfillset(&action.sa_mask);  // one handler at a time: they share the restore
  action.sa_flags = SA_RESTART;
  g_previous[sig] = previous;
  g_caught[sig] = true;
  sigaction(sig, &action, nullptr);
}

}  // namespace

TerminalSignals::TerminalSignals(int tty_fd, int out_fd, const termios& cooked, const termios& raw,
                                 std::string_view restore_bytes) {
  if (g_installed) throw std::logic_error("terminal signal handlers are already installed");
  int fds[2];
  if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "pipe2");
  g_state = HandlerState{tty_fd, out_fd, cooked, raw, restore_bytes.data(), restore_bytes.size(),
                         fds[0], fds[1]};
  g_resized = false;
  g_continued = false;
  g_keyboard_pushed = false;
  g_input_modes_on = false;
  g_handed_back = false;
  for (bool& c : g_caught) c = false;
  g_installed = true;
  for (const int sig : kDeadly) catch_signal(sig, on_deadly, true);
  catch_signal(SIGTSTP, on_stop, true);
  catch_signal(SIGWINCH, on_resize, false);
  catch_signal(SIGCONT, on_continue, false);
  catch_signal(SIGPIPE, on_pipe, true);
}

TerminalSignals::~TerminalSignals() {
  for (int sig = 1; sig < NSIG; ++sig)
    if (g_caught[sig]) sigaction(sig, &g_previous[sig], nullptr);
  close(g_state.wake_read);
  close(g_state.wake_write);
  g_state = HandlerState{};
  g_installed = false;
}

CONSOLE_KEY_PATH int TerminalSignals::wake_fd() const { return g_state.wake_read; }

void TerminalSignals::set_keyboard_protocol(bool pushed) { g_keyboard_pushed = pushed; }

void TerminalSignals::set_input_modes(bool on) { g_input_modes_on = on; }

SignalEvents TerminalSignals::take() {
  char buffer[64];
  while (read(g_state.wake_read, buffer, sizeof buffer) > 0) {
  }
  // Emptied before the flags are read: a signal after this leaves a byte that wakes
  // the next wait, so no event is lost.
  return SignalEvents{g_resized.exchange(false), g_continued.exchange(false)};
}

}  // namespace terminal
