// The scripted test console and the key scripts typed from a text.
#include "support/script_console.h"

#include <cstdio>
#include <map>

namespace testing_support {

namespace keys {

// Scripts are built from characters or key names and queued, and read_key takes them from the
// front in the order they were pushed. What was drawn meanwhile is read back from the screen as
// strings, by row and attrs.
std::vector<console::Key> text(std::string_view s) {
  std::vector<console::Key> out;
  for (const char c : s) out.push_back(typed(c));
  return out;
}

std::optional<console::Key> named(std::string_view name) {
  static const std::map<std::string_view, console::Key> kNamed = {
      {"ArrowUp", kUp},
      {"ArrowDown", kDown},
      {"ArrowLeft", kLeft},
      {"ArrowRight", kRight},
      {"PageUp", kPgUp},
      {"PageDown", kPgDn},
      {"Home", kHome},
      {"End", kEnd},
      {"Insert", kIns},
      {"Delete", kDel},
      {"Backspace", kBackspace},
      {"Enter", kEnter},
      {"Escape", kEsc},
      {"F1", f(1)},
      {"F2", f(2)},
      {"F3", f(3)},
      {"F4", f(4)},
      {"F5", f(5)},
      {"F6", f(6)},
      {"F7", f(7)},
      {"F8", f(8)},
      {"F9", f(9)},
      {"F10", f(10)},
  };
  if (const auto found = kNamed.find(name); found != kNamed.end()) return found->second;
  return std::nullopt;
}

}  // namespace keys

// on_read runs before the queue is checked, so it may push the very key this call returns, and it
// also runs for the call that throws. keys_read_ counts only keys handed out.
console::Key ScriptConsole::read_key() {
  if (on_read) on_read();
  if (keys_.empty()) throw console::InputClosed();
  const auto k = keys_.front();
  keys_.pop_front();
  ++keys_read_;
  return k;
}

std::string ScriptConsole::row(int r) const {
  std::string out;
  for (int c = 0; c < console::kColumns; ++c) out += static_cast<char>(screen().at(r, c).ch);
  return out;
}

// `to` is included, so cell c starts at index 2 * (c - from): three cells in 0x1F give "1F1F1F".
std::string ScriptConsole::attrs(int r, int from, int to) const {
  std::string out;
  char hex[3];
  for (int c = from; c <= to; ++c) {
    std::snprintf(hex, sizeof hex, "%02X", screen().at(r, c).attr);
    out += hex;
  }
  return out;
}

}  // namespace testing_support
