// The terminal console: raw mode, the key wait on poll(), frames written whole, the way out.
#include "terminal/terminal_console.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <string>
#include <system_error>
#include <utility>

#include "console/key_path.h"
#include "console/pc_keys.h"

namespace terminal {
namespace {

KeyDecoder::Millis now() {
  return std::chrono::duration_cast<KeyDecoder::Millis>(
      std::chrono::steady_clock::now().time_since_epoch());
}

// Input read but not yet taken as keys, past which the console reads only as keys are
// taken: a flood of input keeps memory flat and stays in the terminal's own buffer.
constexpr std::size_t kInputCap = 64 * 1024;
// One read's most; a read that brings less took all there was.
constexpr std::size_t kReadChunk = 4096;
// Input is looked for before a lone Esc can be decided, however short the engine's work.
static_assert(TerminalConsole::kTypeAheadLook < KeyDecoder::kEscWait);

termios raw_from(termios t) {
  // No flow control keys, no CR to LF (Enter is CR, Ctrl+Enter LF), all eight bits,
  // no break or parity marks in the input.
  t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR | ISTRIP | BRKINT | PARMRK | INPCK);
  // Bytes as they come, unechoed; no signal keys and no literal-next or discard keys.
  t.c_lflag &= ~(ICANON | ECHO | ECHONL | ISIG | IEXTEN);
  t.c_cc[VMIN] = 1;
  t.c_cc[VTIME] = 0;
  // Frames go out byte for byte: the CR LF the presenter uses to reach the next row
  // must not grow into CR CR LF.
  t.c_oflag &= ~OPOST;
  return t;
}

}  // namespace

TerminalConsole::TerminalConsole(int in_fd, int out_fd, TerminalModes modes)
    : in_fd_(in_fd), out_fd_(out_fd), presenter_(modes.glyphs, modes.capabilities) {
  if (tcgetattr(in_fd_, &cooked_) != 0)
    throw std::system_error(errno, std::generic_category(), "tcgetattr");
  raw_ = raw_from(cooked_);
  restore_ = std::string(kAbortSequence) + std::string(kInputModesOff);
  // Handlers first: from the moment raw mode is on, every way out must undo it.
  signals_.emplace(in_fd_, out_fd_, cooked_, raw_, restore_);
  if (tcsetattr(in_fd_, TCSANOW, &raw_) != 0) {
    const int error = errno;
    signals_.reset();
    throw std::system_error(error, std::generic_category(), "tcsetattr");
  }
  presenter_.resize(terminal_size());
}

TerminalConsole::~TerminalConsole() { finish(); }

CONSOLE_KEY_PATH void TerminalConsole::scroll_up(console::Rect r, int lines, std::uint8_t fill) {
  console::ScreenConsole::scroll_up(r, lines, fill);
  presenter_.note_scroll({r, lines, true});
}

CONSOLE_KEY_PATH void TerminalConsole::scroll_down(console::Rect r, int lines, std::uint8_t fill) {
  console::ScreenConsole::scroll_down(r, lines, fill);
  presenter_.note_scroll({r, lines, false});
}

void TerminalConsole::repaint_all() { presenter_.repaint_all(); }

CONSOLE_KEY_PATH console::Key TerminalConsole::read_key() {
  if (finished_) throw console::InputClosed();
  for (;;) {
    std::optional<console::Key> key;
    KeyDecoder::Millis asked{};  // when the decoder was last asked for a key it had not
    if (!typed_ahead_.empty()) {
      key = typed_ahead_.front();
      typed_ahead_.pop_front();
    } else if (decoder_.ready()) {
      // Keys decoded already: no system call for them, nor a clock read, since a key ready
      // does not depend on the time it is asked for.
      key = decoder_.next(fed_at_);
    } else {
      take_signals();
      // The wait for the rest of a key starts only once nothing is left to read: a busy
      // engine must not take a key's first byte for a lone Esc. A short read a moment ago
      // (the wait's own, or one just before the engine's short work on a key) took all
      // there was: no second look. A read that filled its buffer may have left more.
      asked = now();
      if (!read_all_ || asked - fed_at_ >= kTypeAheadLook) {
        read_queued();
        asked = now();
      }
      take_reports();
      key = decoder_.next(asked);
    }
    if (key) {
      // While the small-window notice shows, the user cannot see what a key would do.
      if (!presenter_.fits() && *key != console::kEscKey) continue;
      return *key;
    }
    // While the frames before are still on their way, none is made: keys go on being
    // read and run, and the next frame shows the screen as it is once they have drained.
    if (!modes_on_) {
      present(true);
    } else if (pacer_.may_write(asked, pacer_.wants_queue() ? output_queued() : std::nullopt)) {
      present();
    }
    if (std::exchange(woken_, false)) return kWakeKey;  // after the frame, so it shows
    // A deadline that next() has already seen pass would wake poll() at once, again and
    // again; only input can settle such bytes. One that passed only since (a slow frame)
    // is a wait of nothing, and the next round settles the bytes.
    std::optional<KeyDecoder::Millis> deadline = decoder_.deadline();
    if (deadline && *deadline <= asked) deadline.reset();
    // The time asked, read a frame's making ago, is near enough for a pacer that counts in
    // milliseconds: the clock is read three times a key, not six.
    if (const auto again = pacer_.recheck(asked); again && (!deadline || *again < *deadline))
      deadline = again;
    wait_for_input(deadline);
  }
}

bool TerminalConsole::take_escape() {
  if (finished_) return true;
  bool escape = false;
  try {
    for (;;) {
      // Signals too: a pending wake from one would end every wait below at once.
      take_signals();
      read_queued();
      take_reports();
      const KeyDecoder::Millis asked = now();
      while (const auto key = decoder_.next(asked)) {
        if (!escape && *key == console::kEscKey) {
          escape = true;
        } else if (typed_ahead_.size() < kInputCap) {
          typed_ahead_.push_back(*key);
        }  // else a flood during a stalled write: its rest is dropped, an Esc still counts
      }
      // An ESC alone may still be the start of a sequence: wait out the decoder's short
      // wait here, so that Esc counts at once and an arrow key stays an arrow key.
      // A deadline next() has already seen pass needs input to settle, as in read_key.
      const std::optional<KeyDecoder::Millis> deadline = decoder_.deadline();
      if (escape || !deadline || *deadline <= asked) return escape;
      wait_for_input(deadline);
    }
  } catch (const console::InputClosed&) {
    return true;  // hung up: read_key reports it when the viewer asks for a key
  }
}

void TerminalConsole::finish() {
  if (finished_) return;
  finished_ = true;
  try {
    take_signals();
    // A stop from here on must not switch the input modes on again on its continue.
    signals_->set_input_modes(false);
    std::string leave = presenter_.hand_back(screen());
    leave += kLeaveSequence;
    if (keyboard_protocol_) leave += kKeyboardPop;
    leave += kInputModesOff;
    leave += exit_line();
    write_all(leave);
    // Answers still on their way would land at the shell's prompt: give them a moment.
    if (queried_) {
      const KeyDecoder::Millis until = now() + KeyDecoder::kEscWait;
      while ((!decoder_.reports().device_attributes || pacer_.asking()) && now() < until)
        read_input(static_cast<int>((until - now()).count()));
    }
  } catch (...) {
    // The terminal is gone or memory ran out: handing the modes back is all that is left.
  }
  tcsetattr(in_fd_, TCSANOW, &cooked_);
  signals_.reset();
}

CONSOLE_KEY_PATH void TerminalConsole::present(bool modes_on) {
  std::string frame = presenter_.frame(screen());
  if (modes_on) {
    // In the same write as the frame, and inside its synchronized update when it has one,
    // so that a frame stays one write that the terminal shows whole.
    frame.insert(frame.starts_with(kSynchronizedUpdateBegin) ? kSynchronizedUpdateBegin.size() : 0,
                 kInputModesOn);
    // The queries after the frame: their answers come once the terminal has drawn it,
    // which measures the link for the pacer.
    if (!queried_) frame += kStartQueries;
    queried_ = true;
    modes_on_ = true;
  }
  // The answer comes once the terminal has drawn this frame and everything before it.
  if (pacer_.wrote(now(), frame.size())) frame += kQueryStatus;
  write_all(frame);
  if (modes_on) signals_->set_input_modes(true);
}

std::optional<int> TerminalConsole::output_queued() const {
  int queued = 0;
  if (ioctl(out_fd_, TIOCOUTQ, &queued) != 0) return std::nullopt;
  return queued;
}

std::string TerminalConsole::exit_line() const {
  // The status row is the terminal's bottom row in a window of 24 or 25 rows, and the row
  // below the document in a taller one; the engine has cleared it.
  if (presenter_.fits())
    return "\x1b[" + std::to_string(std::min(presenter_.size().rows, console::kRows)) + ";1H";
  return "\r\n";  // the line after the notice's text
}

CONSOLE_KEY_PATH void TerminalConsole::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(out_fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      // Someone made the terminal non-blocking: wait until it takes more.
      pollfd out{out_fd_, POLLOUT, 0};
      if (poll(&out, 1, -1) < 0 && errno != EINTR) throw console::InputClosed();
    } else {
      throw console::InputClosed();  // a terminal that takes no output is gone
    }
  }
}

CONSOLE_KEY_PATH void TerminalConsole::take_signals() {
  // The self-pipe is emptied only once a poll has seen it readable: a signal since the
  // last poll left a byte there that wakes the next one, which comes back here.
  if (!signals_ || !std::exchange(signalled_, false)) return;
  const SignalEvents events = signals_->take();
  // Back from a stop: the handler has put raw mode and the input modes back, but the
  // shell had the terminal in between. A resize, even one undone since, may have lost
  // rows the terminal had (and some terminals reflow), so either way the model of the
  // terminal is no longer what it shows.
  if (events.continued || events.resized) {
    presenter_.repaint_all();
    presenter_.resize(terminal_size());
  }
}

CONSOLE_KEY_PATH void TerminalConsole::take_reports() {
  if (decoder_.status_answers() != status_answers_) {
    status_answers_ = decoder_.status_answers();
    pacer_.answered(now());
  }
  const TerminalReports& r = decoder_.reports();
  if (r == acted_on_) return;
  // The first frame and its queries have reached the terminal and come back: how fast
  // the link carries frames.
  if (r.device_attributes && !acted_on_.device_attributes) pacer_.measured(now());
  // Synchronized updates once the terminal says it can; more once its answers name it.
  presenter_.take_answers(r);
  if (r.keyboard_flags && !keyboard_protocol_) {
    // The handlers pop the flag from now on; a pop with nothing pushed changes nothing.
    keyboard_protocol_ = true;
    signals_->set_keyboard_protocol(true);
    write_all(kKeyboardPush);
  }
  acted_on_ = r;
}

CONSOLE_KEY_PATH std::size_t TerminalConsole::read_input(int timeout_ms) {
  std::array<pollfd, 3> fds{pollfd{in_fd_, POLLIN, 0}, pollfd{signals_->wake_fd(), POLLIN, 0},
                            pollfd{wake_fd_, POLLIN, 0}};  // poll() passes over a negative fd
  const int ready = poll(fds.data(), fds.size(), timeout_ms);
  if (ready < 0) {
    if (errno == EINTR || errno == EAGAIN) return 0;
    throw console::InputClosed();
  }
  woken_ = woken_ || (fds[2].revents & POLLIN) != 0;
  signalled_ = signalled_ || (fds[1].revents & POLLIN) != 0;
  if (fds[0].revents & POLLIN) {
    // A key after a wait finds the key path's code out of the cache: bring it in while
    // the read runs. A look that did not wait follows a read that did.
    if (timeout_ms != 0) console::warm_key_path();
    std::array<std::uint8_t, kReadChunk> buffer;
    const ssize_t n = read(in_fd_, buffer.data(), buffer.size());
    if (n > 0) {
      fed_at_ = now();
      read_all_ = static_cast<std::size_t>(n) < kReadChunk;
      decoder_.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
                    fed_at_);
      return static_cast<std::size_t>(n);
    }
    if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      throw console::InputClosed();  // end of input or a hang-up (EIO)
    }
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    throw console::InputClosed();
  }
  return 0;
}

CONSOLE_KEY_PATH void TerminalConsole::read_queued() {
  // Bounded, so that a terminal that never stops sending cannot keep the keys from the
  // engine nor fill memory; what is left is read at the next key.
  for (int reads = 0; reads < 64 && decoder_.backlog() < kInputCap; ++reads)
    if (read_input(0) < kReadChunk) return;  // a short read: nothing is left
}

// Waits for input, a signal, or the decoder's deadline for a lone ESC; that deadline is
// the only timeout, so an idle viewer sleeps in poll().
CONSOLE_KEY_PATH void TerminalConsole::wait_for_input(std::optional<KeyDecoder::Millis> deadline) {
  int timeout = -1;
  if (deadline)
    timeout = static_cast<int>(std::max<KeyDecoder::Millis::rep>(0, (*deadline - now()).count()));
  read_input(timeout);
}

TerminalSize TerminalConsole::terminal_size() const {
  winsize ws{};
  if ((ioctl(out_fd_, TIOCGWINSZ, &ws) == 0 || ioctl(in_fd_, TIOCGWINSZ, &ws) == 0) &&
      ws.ws_row > 0 && ws.ws_col > 0)
    return {ws.ws_row, ws.ws_col};
  // A serial line reports no size: take it as the screen's own.
  return {console::kRows, console::kColumns};
}

}  // namespace terminal
