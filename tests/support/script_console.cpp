// The scripted test console and the key scripts typed from a text.
#include "support/script_console.h"

#include <cstdio>

namespace testing_support {

namespace keys {

std::vector<console::Key> text(std::string_view s) {
  std::vector<console::Key> out;
  for (const char c : s) out.push_back(typed(c));
  return out;
}

}  // namespace keys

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
