// The presenter tests' model terminal, strict about what it is sent, and frames made readable.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"
#include "pty/escape_reader.h"

namespace testing_support {

// A terminal that knows only what the presenter may send (ANSI colours, no bold, CR and
// LF) and fails the test on anything else: another control byte, an unknown sequence,
// printing with autowrap on, erasing in colours other than the default where it does
// not erase in the current background, REP after anything but a glyph it repeats, the
// line-drawing set where it is not proven or left on after a frame.
class ModelTerminal {
 public:
  struct Shown {
    char32_t ch = 0;  // 0: erased
    int attr = -1;    // -1: default colours
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  // `bce`: erasing fills with the current background, as xterm, tmux and libvterm do.
  // REP is taken only after a glyph below `repeat_below`: tmux ignores it after any glyph
  // beyond ASCII, and a frame that counts on it there leaves gaps. `line_drawing`: the
  // VT100 line-drawing set may be designated to G0 or G1 and shifted to; without it any
  // designation or shift fails the test.
  ModelTerminal(int rows, int columns, bool bce = false, char32_t repeat_below = 0x110000,
                bool line_drawing = false)
      : bce_(bce), repeat_below_(repeat_below), line_drawing_(line_drawing) {
    resize(rows, columns);
  }

  // Keeps what overlaps and fills the rest with junk, as a terminal that reflows might.
  void resize(int rows, int columns);

  void feed(std::string_view bytes);
  // A scroll region set by DECSTBM with margins, even the whole screen's.
  bool has_region() const { return region_set_; }

  const Shown& at(int r, int c) const { return cells_[r * columns_ + c]; }
  console::Position cursor() const { return {row_, column_}; }
  int rows() const { return rows_; }
  int columns() const { return columns_; }
  std::string text(int r) const;

 private:
  static int vga(int ansi) { return (ansi & 1) << 2 | (ansi & 2) | (ansi & 4) >> 2; }
  int pen_attr() const { return fg_ < 0 || bg_ < 0 ? -1 : (blink_ ? 0x80 : 0) | bg_ << 4 | fg_; }

  // Bytes outside escape sequences: text, CR and LF.
  void step(unsigned char b);

  // CSI sequences, IND, RI, DECSC and DECRC; nothing else may be sent.
  void escape(const pty::EscapeSequence& seq);

  // `sent`: the code the bytes gave, before the line-drawing set made it `c`.
  void print(char32_t c, char32_t sent);
  // A printable ASCII byte as the character set in use shows it.
  char32_t in_set(unsigned char b) const;
  // The character sets: designations (ESC ( and ESC ) then 0 or B) and SO and SI.
  void designate(const pty::EscapeSequence& seq);

  // An erased cell: in the current background where the terminal erases so, else only
  // in the default colours.
  Shown erased() const;

  void scroll(bool up);

  void index(bool down);

  void csi(char final);

  int rows_ = 0, columns_ = 0;
  std::vector<Shown> cells_;
  std::string params_;
  char32_t code_ = 0;
  int need_ = 0;
  int row_ = 0, column_ = 0, top_ = 0, bottom_ = 0;
  int fg_ = -1, bg_ = -1;
  bool blink_ = false, wrap_ = true, held_ = false;
  bool bce_ = false;
  bool region_set_ = false;
  // The line-drawing set in G0 and in G1, and whether SO shifted to G1.
  struct Sets {
    bool g0 = false, g1 = false, shifted = false;
  };
  Sets sets_;
  struct Saved {
    int row, column, fg, bg;
    bool blink;
    Sets sets;  // DECSC keeps the character sets too, as VT100, xterm and tmux do
  };
  std::optional<Saved> saved_;
  char32_t last_ = 0;       // the glyph REP repeats; 0 after anything else
  char32_t last_sent_ = 0;  // and the code it was sent as
  char32_t repeat_below_;
  bool line_drawing_;
};

// Whether the terminal shows the screen at its top left from screen row `first` on,
// everything else erased, and the cursor where the screen has it.
::testing::AssertionResult shows(const ModelTerminal& t, const console::TextScreen& s,
                                 int first = 0);

// A frame's bytes as a reviewer reads them: each sequence by its name and parameters, text
// in quotes, joined by " · ". For instance "CUP 6 · SGR 1 · \"xxx\" · CUP 25;80". CR and LF
// are CR and LF, SO and SI are SO and SI; SYNC+ and SYNC- open and close a synchronized update.
std::string readable(std::string_view bytes);

}  // namespace testing_support
