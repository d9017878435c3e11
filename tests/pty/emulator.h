// A terminal emulator (libvterm) that reads a program's output and is read back cell by cell.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/text_screen.h"
#include "console/utf8.h"

struct VTerm;
struct VTermScreen;

namespace pty {

// A cell colour as the emulator holds it: the terminal's default, a palette index or RGB.
struct Colour {
  enum class Kind { kDefault, kIndexed, kRgb };
  Kind kind = Kind::kDefault;
  std::uint32_t value = 0;  // index, or 0xRRGGBB
  friend bool operator==(const Colour&, const Colour&) = default;
  static constexpr Colour indexed(int i) { return {Kind::kIndexed, static_cast<std::uint32_t>(i)}; }
  static constexpr Colour rgb(std::uint32_t v) { return {Kind::kRgb, v}; }
};

// One emulator cell, as much of it as a user can see.
struct TermCell {
  char32_t glyph = U' ';
  Colour fg;
  Colour bg;
  bool blink = false;
  bool bold = false;
  bool reverse = false;
  friend bool operator==(const TermCell&, const TermCell&) = default;
};

std::string describe(const Colour& c);
std::string describe(const TermCell& c);
// One code point as UTF-8, for messages.
using console::utf8;

class Emulator {
 public:
  // `reply` receives what the terminal answers (to status queries and the like).
  Emulator(int rows, int columns, std::function<void(std::string_view)> reply);
  ~Emulator();
  Emulator(const Emulator&) = delete;
  Emulator& operator=(const Emulator&) = delete;

  // Output as the program wrote it, in reads of any size: a UTF-8 character split
  // across two reads is held back until its last byte comes (libvterm would show the
  // two halves as two U+FFFD).
  void feed(std::string_view bytes);
  // Bytes held back so far: the start of a character still to be completed.
  std::size_t held_back() const { return held_.size(); }
  void resize(int rows, int columns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  TermCell cell(int row, int column) const;
  console::Position cursor() const;
  bool cursor_visible() const { return cursor_visible_; }
  // A row's glyphs as UTF-8, for messages and for looking for text.
  std::string row_text(int row) const;
  std::string text() const;  // every row, each ended by a newline

 private:
  static void on_output(const char* bytes, std::size_t length, void* self);

  struct Free {
    void operator()(VTerm* vt) const;
  };
  std::function<void(std::string_view)> reply_;
  std::unique_ptr<VTerm, Free> vt_;
  std::string held_;  // an unfinished UTF-8 sequence at the end of the latest feed
  VTermScreen* screen_ = nullptr;
  int rows_;
  int columns_;
  bool cursor_visible_ = true;
};

}  // namespace pty
