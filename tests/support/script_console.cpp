// The scripted test console and the named PC keys.
#include "support/script_console.h"

#include <cstdio>
#include <cstring>

namespace testing_support {

namespace keys {

console::Key typed(char c) {
  // US layout rows, unshifted and shifted, as the PC scan codes number them.
  static constexpr const char* kRows[][2] = {{"1234567890-=", "!@#$%^&*()_+"},
                                             {"qwertyuiop[]", "QWERTYUIOP{}"},
                                             {"asdfghjkl;'`", "ASDFGHJKL:\"~"},
                                             {"\\zxcvbnm,./", "|ZXCVBNM<>?"}};
  static constexpr std::uint8_t kFirst[] = {0x02, 0x10, 0x1E, 0x2B};
  const auto ch = static_cast<std::uint8_t>(c);
  if (c == ' ') return keys::kSpace;
  for (int r = 0; r < 4; ++r)
    for (const char* row : kRows[r])
      if (const char* at = std::strchr(row, c); at && c != 0)
        return {static_cast<std::uint8_t>(kFirst[r] + (at - row)), ch};
  return {0, ch};
}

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
