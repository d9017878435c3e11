// The libvterm wrapper: set-up in the order libvterm needs, cells, cursor and its visibility.
#include "pty/emulator.h"

#include <vterm.h>

#include <cstdio>

namespace pty {
namespace {

Colour colour_of(const VTermColor& c, bool foreground) {
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&c) : VTERM_COLOR_IS_DEFAULT_BG(&c)) return {};
  if (VTERM_COLOR_IS_INDEXED(&c)) return Colour::indexed(c.indexed.idx);
  return Colour::rgb(static_cast<std::uint32_t>(c.rgb.red) << 16 |
                     static_cast<std::uint32_t>(c.rgb.green) << 8 | c.rgb.blue);
}

int on_termprop(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

// How many bytes at the end of `bytes` start a UTF-8 character that needs more: a lead
// byte followed by fewer continuation bytes than it announces. Anything else, valid or
// not, goes to the emulator at once, so a stray byte still shows as it would.
std::size_t unfinished_utf8(std::string_view bytes) {
  for (std::size_t back = 1; back <= 3 && back <= bytes.size(); ++back) {
    const auto b = static_cast<unsigned char>(bytes[bytes.size() - back]);
    if ((b & 0xC0) == 0x80) continue;  // a continuation byte: look further back
    const std::size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 1;
    return b < 0xF5 && back < length ? back : 0;
  }
  return 0;
}

// Only the cursor's visibility needs a callback; the screen buffer is read directly.
constexpr VTermScreenCallbacks kCallbacks = {
    nullptr, nullptr, nullptr, on_termprop, nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

std::string describe(const Colour& c) {
  char buf[32];
  switch (c.kind) {
    case Colour::Kind::kDefault:
      return "default";
    case Colour::Kind::kIndexed:
      std::snprintf(buf, sizeof buf, "index %u", c.value);
      return buf;
    case Colour::Kind::kRgb:
      std::snprintf(buf, sizeof buf, "#%06X", c.value);
      return buf;
  }
  return "?";
}

std::string describe(const TermCell& c) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c.glyph));
  std::string out =
      "'" + utf8(c.glyph) + "' " + code + " fg " + describe(c.fg) + " bg " + describe(c.bg);
  if (c.blink) out += " blink";
  if (c.bold) out += " bold";
  if (c.reverse) out += " reverse";
  return out;
}

void Emulator::Free::operator()(VTerm* vt) const { vterm_free(vt); }

Emulator::Emulator(int rows, int columns, std::function<void(std::string_view)> reply)
    : reply_(std::move(reply)), vt_(vterm_new(rows, columns)), rows_(rows), columns_(columns) {
  vterm_set_utf8(vt_.get(), 1);
  vterm_output_set_callback(vt_.get(), &Emulator::on_output, this);
  screen_ = vterm_obtain_screen(vt_.get());
  vterm_screen_set_callbacks(screen_, &kCallbacks, &cursor_visible_);
  // Without a hard reset the screen's buffers are not ready for the first character.
  vterm_screen_reset(screen_, 1);
}

Emulator::~Emulator() = default;

void Emulator::on_output(const char* bytes, std::size_t length, void* self) {
  auto& e = *static_cast<Emulator*>(self);
  if (e.reply_) e.reply_(std::string_view(bytes, length));
}

void Emulator::feed(std::string_view bytes) {
  std::string joined;
  if (!held_.empty() && !bytes.empty()) {
    // Completed, or broken off: then it shows as one replacement character, as it does
    // within one write. (Handed to libvterm as it is, at the start of a write and
    // before an ESC, a broken sequence shows as nothing at all.)
    const bool continues = (static_cast<unsigned char>(bytes[0]) & 0xC0) == 0x80;
    joined = (continues ? held_ : std::string("\xEF\xBF\xBD")) + std::string(bytes);
    bytes = joined;
  } else if (!held_.empty()) {
    return;
  }
  const std::size_t hold = unfinished_utf8(bytes);
  const std::string_view now = bytes.substr(0, bytes.size() - hold);
  std::string later(bytes.substr(now.size()));
  if (!now.empty()) vterm_input_write(vt_.get(), now.data(), now.size());
  held_ = std::move(later);
}

void Emulator::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  vterm_set_size(vt_.get(), rows, columns);
}

TermCell Emulator::cell(int row, int column) const {
  VTermScreenCell c{};
  vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
  TermCell out;
  // An erased cell holds no character at all; a user sees a blank.
  out.glyph = c.chars[0] == 0 ? U' ' : static_cast<char32_t>(c.chars[0]);
  out.fg = colour_of(c.fg, true);
  out.bg = colour_of(c.bg, false);
  out.blink = c.attrs.blink != 0;
  out.bold = c.attrs.bold != 0;
  out.reverse = c.attrs.reverse != 0;
  return out;
}

console::Position Emulator::cursor() const {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vt_.get()), &pos);
  return {pos.row, pos.col};
}

std::string Emulator::row_text(int row) const {
  std::string out;
  for (int c = 0; c < columns_; ++c) out += utf8(cell(row, c).glyph);
  return out;
}

std::string Emulator::text() const {
  std::string out;
  for (int r = 0; r < rows_; ++r) out += row_text(r) + "\n";
  return out;
}

}  // namespace pty
