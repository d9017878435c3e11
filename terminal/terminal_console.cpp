// The terminal console: raw mode, the key wait on poll(), frames written whole, the way out.
#include "terminal/terminal_console.h"

#include <langinfo.h>
#include <locale.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <system_error>

#include "console/pc_keys.h"

namespace terminal {
namespace {

KeyDecoder::Millis now() {
  return std::chrono::duration_cast<KeyDecoder::Millis>(
      std::chrono::steady_clock::now().time_since_epoch());
}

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

const char* first_set(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "";
}

}  // namespace

TerminalModes terminal_modes_from_environment() {
  TerminalModes modes;
  modes.colours = colour_mode_for(std::getenv("TERM"), std::getenv("COLORTERM"));
  // A locale object of our own: the same answer as setlocale(LC_ALL, "") and
  // nl_langinfo(CODESET), without changing how the rest of the program treats text.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale != static_cast<locale_t>(nullptr)) {
    modes.glyphs = glyph_mode_for(nl_langinfo_l(CODESET, locale));
    freelocale(locale);
  } else {
    // The named locale is not installed; its name still says what the terminal speaks.
    modes.glyphs = glyph_mode_for(first_set({"LC_ALL", "LC_CTYPE", "LANG"}));
  }
  return modes;
}

TerminalConsole::TerminalConsole(int in_fd, int out_fd, TerminalModes modes)
    : in_fd_(in_fd), out_fd_(out_fd), presenter_(modes.glyphs, modes.colours) {
  if (tcgetattr(in_fd_, &cooked_) != 0)
    throw std::system_error(errno, std::generic_category(), "tcgetattr");
  raw_ = raw_from(cooked_);
  // Handlers first: from the moment raw mode is on, every way out must undo it.
  signals_.emplace(in_fd_, out_fd_, cooked_, kAbortSequence);
  if (tcsetattr(in_fd_, TCSANOW, &raw_) != 0) {
    const int error = errno;
    signals_.reset();
    throw std::system_error(error, std::generic_category(), "tcsetattr");
  }
  presenter_.resize(terminal_size());
}

TerminalConsole::~TerminalConsole() { finish(); }

void TerminalConsole::scroll_up(console::Rect r, int lines, std::uint8_t fill) {
  console::ScreenConsole::scroll_up(r, lines, fill);
  presenter_.note_scroll({r, lines, true});
}

void TerminalConsole::scroll_down(console::Rect r, int lines, std::uint8_t fill) {
  console::ScreenConsole::scroll_down(r, lines, fill);
  presenter_.note_scroll({r, lines, false});
}

void TerminalConsole::repaint_all() { presenter_.repaint_all(); }

console::Key TerminalConsole::read_key() {
  if (finished_) throw console::InputClosed();
  if (!typed_ahead_.empty()) {
    const console::Key key = typed_ahead_.front();
    typed_ahead_.pop_front();
    return key;
  }
  for (;;) {
    take_signals();
    const KeyDecoder::Millis asked = now();
    if (const auto key = decoder_.next(asked)) return *key;
    // Keys typed ahead are read before anything is drawn: on a slow link the frames
    // in between would only be overwritten.
    if (!input_waiting()) present();
    // A deadline that next() has already seen pass would wake poll() at once, again and
    // again; only input can settle such bytes.
    std::optional<KeyDecoder::Millis> deadline = decoder_.deadline();
    if (deadline && *deadline <= asked) deadline.reset();
    wait_for_input(deadline);
  }
}

bool TerminalConsole::take_escape() {
  if (finished_) return true;
  bool escape = false;
  for (;;) {
    while (input_waiting()) {
      std::array<std::uint8_t, 4096> buffer;
      const ssize_t n = read(in_fd_, buffer.data(), buffer.size());
      if (n > 0) {
        decoder_.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
                      now());
      } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
        return true;  // hung up: read_key reports it when the viewer asks for a key
      }
    }
    const KeyDecoder::Millis asked = now();
    while (const auto key = decoder_.next(asked)) {
      if (!escape && *key == console::kEscKey) {
        escape = true;
      } else {
        typed_ahead_.push_back(*key);
      }
    }
    // An ESC alone may still be the start of a sequence: wait out the decoder's short
    // wait here, so that Esc counts at once and an arrow key stays an arrow key.
    // A deadline next() has already seen pass needs input to settle, as in read_key.
    const std::optional<KeyDecoder::Millis> deadline = decoder_.deadline();
    if (escape || !deadline || *deadline <= asked) return escape;
    pollfd in{in_fd_, POLLIN, 0};
    poll(&in, 1,
         static_cast<int>(std::max<KeyDecoder::Millis::rep>(0, (*deadline - now()).count())));
  }
}

void TerminalConsole::finish() {
  if (finished_) return;
  finished_ = true;
  try {
    take_signals();
    present();
    write_all(kLeaveSequence);
  } catch (...) {
    // The terminal is gone or memory ran out: handing the modes back is all that is left.
  }
  tcsetattr(in_fd_, TCSANOW, &cooked_);
  signals_.reset();
}

void TerminalConsole::present() {
  const std::string frame = presenter_.frame(screen());
  write_all(frame);
}

void TerminalConsole::write_all(std::string_view bytes) {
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

void TerminalConsole::take_signals() {
  if (!signals_) return;
  const SignalEvents events = signals_->take();
  if (events.continued) {
    // Back from a stop: the shell had the terminal in between.
    tcsetattr(in_fd_, TCSANOW, &raw_);
    presenter_.repaint_all();
  }
  if (events.resized || events.continued) presenter_.resize(terminal_size());
}

bool TerminalConsole::input_waiting() const {
  pollfd in{in_fd_, POLLIN, 0};
  return poll(&in, 1, 0) > 0;
}

// Waits for input, a signal, or the decoder's deadline for a lone ESC; that deadline is
// the only timeout, so an idle viewer sleeps in poll().
void TerminalConsole::wait_for_input(std::optional<KeyDecoder::Millis> deadline) {
  int timeout = -1;
  if (deadline)
    timeout = static_cast<int>(std::max<KeyDecoder::Millis::rep>(0, (*deadline - now()).count()));
  std::array<pollfd, 2> fds{pollfd{in_fd_, POLLIN, 0}, pollfd{signals_->wake_fd(), POLLIN, 0}};
  const int ready = poll(fds.data(), fds.size(), timeout);
  if (ready < 0) {
    if (errno == EINTR || errno == EAGAIN) return;
    throw console::InputClosed();
  }
  if (fds[0].revents & POLLIN) {
    std::array<std::uint8_t, 4096> buffer;
    const ssize_t n = read(in_fd_, buffer.data(), buffer.size());
    if (n > 0) {
      decoder_.feed(std::span<const std::uint8_t>(buffer.data(), static_cast<std::size_t>(n)),
                    now());
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
      throw console::InputClosed();  // end of input or a hang-up (EIO)
    }
  } else if (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    throw console::InputClosed();
  }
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
