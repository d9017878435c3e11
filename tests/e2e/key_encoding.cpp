// Key encodings per terminal family, by PC scan code, and key names for messages.
#include "e2e/key_encoding.h"

#include <cstdio>
#include <stdexcept>

#include "console/pc_keys.h"

namespace e2e {
namespace {

using console::Scan;

// Turns PC keys into the bytes a terminal of a given family sends, and into names for messages.
// Keys without a character, such as the arrows and function keys, come from one table with a
// column per family, which special() searches by scan code; the rest are worked out from the
// character. encode() and key_name() both try the table first, and encode() puts the key's name in
// the error it throws.
struct Special {
  std::uint8_t scan;
  const char* name;
  const char* xterm;
  // Differs from xterm in the arrows, Home and End alone: ESC O in place of ESC [.
  const char* application;
  const char* vt220;
  const char* rxvt;
  const char* linux_console;
};

// clang-format off
constexpr Special kSpecial[] = {
    {Scan::kUp,       "Up",   "\x1b[A",   "\x1bOA",   "\x1b[A",   "\x1b[A",   "\x1b[A"},
    {Scan::kDown,     "Down", "\x1b[B",   "\x1bOB",   "\x1b[B",   "\x1b[B",   "\x1b[B"},
    {Scan::kRight,    "Right", "\x1b[C",   "\x1bOC",   "\x1b[C",   "\x1b[C",   "\x1b[C"},
    {Scan::kLeft,     "Left", "\x1b[D",   "\x1bOD",   "\x1b[D",   "\x1b[D",   "\x1b[D"},
    {Scan::kHome,     "Home", "\x1b[H",   "\x1bOH",   "\x1b[1~",  "\x1b[7~",  "\x1b[1~"},
    {Scan::kEnd,      "End",  "\x1b[F",   "\x1bOF",   "\x1b[4~",  "\x1b[8~",  "\x1b[4~"},
    {Scan::kPgUp,     "PgUp", "\x1b[5~",  "\x1b[5~",  "\x1b[5~",  "\x1b[5~",  "\x1b[5~"},
    {Scan::kPgDn,     "PgDn", "\x1b[6~",  "\x1b[6~",  "\x1b[6~",  "\x1b[6~",  "\x1b[6~"},
    {Scan::kIns,      "Ins",  "\x1b[2~",  "\x1b[2~",  "\x1b[2~",  "\x1b[2~",  "\x1b[2~"},
    {Scan::kDelete,   "Del",  "\x1b[3~",  "\x1b[3~",  "\x1b[3~",  "\x1b[3~",  "\x1b[3~"},
    {Scan::kF1,       "F1",   "\x1bOP",   "\x1bOP",   "\x1bOP",   "\x1b[11~", "\x1b[[A"},
    {Scan::kF1 + 1,   "F2",   "\x1bOQ",   "\x1bOQ",   "\x1bOQ",   "\x1b[12~", "\x1b[[B"},
    {Scan::kF1 + 2,   "F3",   "\x1bOR",   "\x1bOR",   "\x1bOR",   "\x1b[13~", "\x1b[[C"},
    {Scan::kF1 + 3,   "F4",   "\x1bOS",   "\x1bOS",   "\x1bOS",   "\x1b[14~", "\x1b[[D"},
    {Scan::kF1 + 4,   "F5",   "\x1b[15~", "\x1b[15~", "\x1b[15~", "\x1b[15~", "\x1b[[E"},
    {Scan::kF1 + 5,   "F6",   "\x1b[17~", "\x1b[17~", "\x1b[17~", "\x1b[17~", "\x1b[17~"},
    {Scan::kF1 + 6,   "F7",   "\x1b[18~", "\x1b[18~", "\x1b[18~", "\x1b[18~", "\x1b[18~"},
    {Scan::kF1 + 7,   "F8",   "\x1b[19~", "\x1b[19~", "\x1b[19~", "\x1b[19~", "\x1b[19~"},
    {Scan::kF1 + 8,   "F9",   "\x1b[20~", "\x1b[20~", "\x1b[20~", "\x1b[20~", "\x1b[20~"},
    {Scan::kF1 + 9,   "F10",  "\x1b[21~", "\x1b[21~", "\x1b[21~", "\x1b[21~", "\x1b[21~"},
};
// clang-format on

const Special* special(console::Key key) {
  // A key with a character is never special, whatever its scan code: the keypad's 8 on a PC shares
  // Up's code but types a digit.
  if (key.ch != 0) return nullptr;
  for (const Special& s : kSpecial)
    if (s.scan == key.scan) return &s;
  return nullptr;
}

}  // namespace

std::string_view name(Family f) {
  switch (f) {
    case Family::kXterm:
      return "xterm";
    case Family::kXtermApplication:
      return "xterm_application";
    case Family::kVt220:
      return "vt220";
    case Family::kRxvt:
      return "rxvt";
    case Family::kLinux:
      return "linux";
  }
  return "?";
}

std::string encode(console::Key key, Family f) {
  if (const Special* s = special(key)) {
    switch (f) {
      case Family::kXterm:
        return s->xterm;
      case Family::kXtermApplication:
        return s->application;
      case Family::kVt220:
        return s->vt220;
      case Family::kRxvt:
        return s->rxvt;
      case Family::kLinux:
        return s->linux_console;
    }
  }
  // Tested before the single-byte rule, which takes no account of the family.
  if (key == console::kBackspaceKey) return f == Family::kRxvt ? "\x08" : "\x7f";
  // Control characters go out as themselves, so Enter is 0x0D and Esc 0x1B. The code page's ← is
  // also 0x1B and would come out as Esc; a step for it gives its UTF-8 bytes through raw().
  if (key.ch != 0 && key.ch < 0x7F) return std::string(1, static_cast<char>(key.ch));
  throw std::invalid_argument("no terminal sends " + key_name(key));
}

std::string key_name(console::Key key) {
  if (const Special* s = special(key)) return s->name;
  // Named before the Ctrl form below, which would call them Ctrl+[, Ctrl+M, Ctrl+H and Ctrl+I.
  switch (key.ch) {
    case 0x1B:
      return "Esc";
    case 0x0D:
      return "Enter";
    case 0x08:
      return "Backspace";
    case 0x09:
      return "Tab";
    default:
      break;
  }
  // Adding 0x40 to a control code gives its letter: 0x03 becomes 0x43, Ctrl+C. Character 0 without
  // a table row, and 0x7F and above, show scan code and character in hex.
  char buf[32];
  if (key.ch >= 0x20 && key.ch < 0x7F)
    std::snprintf(buf, sizeof buf, "'%c'", key.ch);
  else if (key.ch > 0 && key.ch < 0x20)
    std::snprintf(buf, sizeof buf, "Ctrl+%c", key.ch + 0x40);
  else
    std::snprintf(buf, sizeof buf, "key %02X:%02X", key.scan, key.ch);
  return buf;
}

}  // namespace e2e
