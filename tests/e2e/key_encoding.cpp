// Key encodings per terminal family, by PC scan code, and key names for messages.
#include "e2e/key_encoding.h"

#include <cstdio>
#include <stdexcept>

namespace e2e {
namespace {

struct Special {
  std::uint8_t scan;
  const char* name;
  const char* xterm;
  const char* application;
  const char* vt220;
  const char* rxvt;
  const char* linux_console;
};

// clang-format off
constexpr Special kSpecial[] = {
    {0x48, "Up",    "\x1b[A",   "\x1bOA",   "\x1b[A",   "\x1b[A",   "\x1b[A"},
    {0x50, "Down",  "\x1b[B",   "\x1bOB",   "\x1b[B",   "\x1b[B",   "\x1b[B"},
    {0x4D, "Right", "\x1b[C",   "\x1bOC",   "\x1b[C",   "\x1b[C",   "\x1b[C"},
    {0x4B, "Left",  "\x1b[D",   "\x1bOD",   "\x1b[D",   "\x1b[D",   "\x1b[D"},
    {0x47, "Home",  "\x1b[H",   "\x1bOH",   "\x1b[1~",  "\x1b[7~",  "\x1b[1~"},
    {0x4F, "End",   "\x1b[F",   "\x1bOF",   "\x1b[4~",  "\x1b[8~",  "\x1b[4~"},
    {0x49, "PgUp",  "\x1b[5~",  "\x1b[5~",  "\x1b[5~",  "\x1b[5~",  "\x1b[5~"},
    {0x51, "PgDn",  "\x1b[6~",  "\x1b[6~",  "\x1b[6~",  "\x1b[6~",  "\x1b[6~"},
    {0x52, "Ins",   "\x1b[2~",  "\x1b[2~",  "\x1b[2~",  "\x1b[2~",  "\x1b[2~"},
    {0x53, "Del",   "\x1b[3~",  "\x1b[3~",  "\x1b[3~",  "\x1b[3~",  "\x1b[3~"},
    {0x3B, "F1",    "\x1bOP",   "\x1bOP",   "\x1bOP",   "\x1b[11~", "\x1b[[A"},
    {0x3C, "F2",    "\x1bOQ",   "\x1bOQ",   "\x1bOQ",   "\x1b[12~", "\x1b[[B"},
    {0x3D, "F3",    "\x1bOR",   "\x1bOR",   "\x1bOR",   "\x1b[13~", "\x1b[[C"},
    {0x3E, "F4",    "\x1bOS",   "\x1bOS",   "\x1bOS",   "\x1b[14~", "\x1b[[D"},
    {0x3F, "F5",    "\x1b[15~", "\x1b[15~", "\x1b[15~", "\x1b[15~", "\x1b[[E"},
    {0x40, "F6",    "\x1b[17~", "\x1b[17~", "\x1b[17~", "\x1b[17~", "\x1b[17~"},
    {0x41, "F7",    "\x1b[18~", "\x1b[18~", "\x1b[18~", "\x1b[18~", "\x1b[18~"},
    {0x42, "F8",    "\x1b[19~", "\x1b[19~", "\x1b[19~", "\x1b[19~", "\x1b[19~"},
    {0x43, "F9",    "\x1b[20~", "\x1b[20~", "\x1b[20~", "\x1b[20~", "\x1b[20~"},
    {0x44, "F10",   "\x1b[21~", "\x1b[21~", "\x1b[21~", "\x1b[21~", "\x1b[21~"},
};
// clang-format on

const Special* special(console::Key key) {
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
  if (key.scan == 0x0E && key.ch == 0x08) return f == Family::kRxvt ? "\x08" : "\x7f";
  if (key.ch != 0 && key.ch < 0x7F) return std::string(1, static_cast<char>(key.ch));
  throw std::invalid_argument("no terminal sends " + key_name(key));
}

std::string key_name(console::Key key) {
  if (const Special* s = special(key)) return s->name;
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
