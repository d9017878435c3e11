// The screen and keyboard services the viewer draws on, as one interface.
#pragma once

#include <stdexcept>
#include <string_view>

#include "console/key.h"
#include "console/text_screen.h"

namespace console {

// Thrown by read_key when no key can ever come again (hang-up, end of input, the
// terminal gone). The program unwinds and ends; the viewer never sees a fake key.
class InputClosed : public std::runtime_error {
 public:
  InputClosed() : std::runtime_error("input closed") {}
};

class Console {
 public:
  virtual ~Console() = default;

  virtual void set_cursor(Position p) = 0;
  virtual Position get_cursor() const = 0;
  virtual void write_char(std::uint8_t ch, std::uint8_t attr, int count) = 0;
  virtual void scroll_up(Rect r, int lines, std::uint8_t fill) = 0;
  virtual void scroll_down(Rect r, int lines, std::uint8_t fill) = 0;
  virtual void teletype(std::uint8_t ch) = 0;
  // Characters up to (not including) the first '$', as by teletype.
  void write_string(std::string_view text);
  // Blocks until a key arrives; throws InputClosed when none ever will.
  virtual Key read_key() = 0;
};

// A console whose screen is a TextScreen; subclasses supply the keys and decide
// how (or whether) the screen reaches a terminal.
class ScreenConsole : public Console {
 public:
  void set_cursor(Position p) override { screen_.set_cursor(p); }
  Position get_cursor() const override { return screen_.cursor(); }
  void write_char(std::uint8_t ch, std::uint8_t attr, int count) override {
    screen_.write_char(ch, attr, count);
  }
  void scroll_up(Rect r, int lines, std::uint8_t fill) override {
    screen_.scroll_up(r, lines, fill);
  }
  void scroll_down(Rect r, int lines, std::uint8_t fill) override {
    screen_.scroll_down(r, lines, fill);
  }
  void teletype(std::uint8_t ch) override { screen_.teletype(ch); }

  const TextScreen& screen() const { return screen_; }

 private:
  TextScreen screen_;
};

}  // namespace console
