// The real console: the screen presented on a terminal, keys read from it, raw mode held for the
// run.
#pragma once

#include <termios.h>

#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"
#include "terminal/capabilities.h"
#include "terminal/frame_pacer.h"
#include "terminal/key_decoder.h"
#include "terminal/presenter.h"
#include "terminal/sequences.h"
#include "terminal/terminal_signals.h"

namespace terminal {

// How to speak to the terminal, as the environment tells it.
struct TerminalModes {
  GlyphMode glyphs = GlyphMode::kUtf8;
  Capabilities capabilities;
};

// Presents its TextScreen on the terminal just before it waits for a key, as one frame
// in one write, and decodes the terminal's input into PC keys. While it lives the
// terminal is in raw mode (no echo, no signal keys: Ctrl+C, Ctrl+T and the like are
// keys) and the signal handlers of TerminalSignals are in.
class TerminalConsole : public console::ScreenConsole {
 public:
  // A key the engine took longer than this over may have had others typed behind it: they
  // are read before its frame is drawn, so that they all give one frame. After a short read
  // and a shorter spell none can have come that a person typed (key repeat sends one every
  // 30 ms or so), and the look would cost a system call a key.
  static constexpr KeyDecoder::Millis kTypeAheadLook{2};
  // Takes the terminal: keys from in_fd, frames to out_fd. Draws nothing until the
  // first read_key. Throws std::system_error when in_fd is no terminal.
  TerminalConsole(int in_fd, int out_fd, TerminalModes modes);
  // finish(), if it has not run yet.
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // As the screen's, and passed on so the terminal can scroll too.
  void scroll_up(console::Rect r, int lines, std::uint8_t fill) override;
  void scroll_down(console::Rect r, int lines, std::uint8_t fill) override;

  // Reads everything the terminal has sent so far, then presents the screen (unless keys
  // are already waiting) and waits for a key without using any CPU. While the window is
  // too small for the screen, every key but Esc is dropped. Throws InputClosed on end of
  // input, a hang-up or a write error.
  console::Key read_key() override;

  // Something else wrote to the terminal: paint all of it at the next frame.
  void repaint_all();

  // For a wait elsewhere that Esc may end (a print that stalls): reads the input that has
  // come into the console's own queue of keys and takes the first Esc out of it. True
  // when there was one, or when the terminal hung up; the other keys stay queued, in
  // order, for read_key. Draws nothing.
  bool take_escape();
  // The descriptor such a wait polls for input.
  int input_fd() const { return in_fd_; }
  // Another descriptor the key wait watches (-1: none), such as a file watch: when it is
  // readable and no key waits, read_key gives kWakeKey, which no keyboard sends and the viewer
  // drops, so that whoever reads the keys can look at the descriptor and drain it.
  void set_wake_fd(int fd) { wake_fd_ = fd; }
  static constexpr console::Key kWakeKey{0, 0};

  // Presents the last frame and hands the terminal back as it was, with the screen's
  // contents left on it and the cursor at the start of the status row (or of the line
  // below the small-window notice), where the shell's prompt belongs. Runs once; never
  // throws.
  void finish();

  // What the terminal has answered to the start-up queries so far.
  const TerminalReports& reports() const { return decoder_.reports(); }

 private:
  // Writes the frame that brings the terminal to the screen, with the input modes switched
  // on in it when `modes_on`.
  void present(bool modes_on = false);
  void write_all(std::string_view bytes);
  void take_signals();
  void take_reports();
  // Where the shell's prompt goes once the screen is handed back.
  std::string exit_line() const;
  // Feeds the decoder what poll() finds within `timeout_ms` (-1: no limit); the bytes it
  // read, up to kReadChunk.
  std::size_t read_input(int timeout_ms);
  // Everything the terminal has sent so far, without waiting.
  void read_queued();
  void wait_for_input(std::optional<KeyDecoder::Millis> deadline);
  TerminalSize terminal_size() const;
  // The bytes written that the terminal has not read yet, where the system knows them.
  std::optional<int> output_queued() const;

  int in_fd_;
  int out_fd_;
  termios cooked_{};
  termios raw_{};
  Presenter presenter_;
  KeyDecoder decoder_;
  // What a signal handler writes to hand the terminal back.
  std::string restore_;
  std::optional<TerminalSignals> signals_;
  std::deque<console::Key> typed_ahead_;  // keys take_escape read, before the decoder's
  bool modes_on_ = false;                 // the input modes have gone out
  bool queried_ = false;                  // the start-up queries have gone out
  bool keyboard_protocol_ = false;        // the disambiguate flag is pushed
  TerminalReports acted_on_;              // the reports already acted on
  FramePacer pacer_;
  int status_answers_ = 0;  // the answers to status queries acted on
  bool finished_ = false;
  int wake_fd_ = -1;
  bool woken_ = false;           // wake_fd_ was readable at the last poll
  KeyDecoder::Millis fed_at_{};  // when the decoder was last given input
  bool read_all_ = false;        // that read was short: it took all there was
  // The signals' self-pipe was readable at a poll and is not emptied yet; true at first,
  // for a signal that came before any poll.
  bool signalled_ = true;
};

}  // namespace terminal
