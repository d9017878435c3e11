// A console for engine tests: a TextScreen plus a queue of scripted keys.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace testing_support {

// PC keys by name, as the keyboard reports them.
namespace keys {
inline constexpr console::Key kEsc{0x01, 0x1B};
inline constexpr console::Key kEnter{0x1C, 0x0D};
inline constexpr console::Key kBackspace{0x0E, 0x08};
inline constexpr console::Key kTab{0x0F, 0x09};
inline constexpr console::Key kSpace{0x39, ' '};
inline constexpr console::Key kHome{0x47, 0};
inline constexpr console::Key kUp{0x48, 0};
inline constexpr console::Key kPgUp{0x49, 0};
inline constexpr console::Key kLeft{0x4B, 0};
inline constexpr console::Key kRight{0x4D, 0};
inline constexpr console::Key kEnd{0x4F, 0};
inline constexpr console::Key kDown{0x50, 0};
inline constexpr console::Key kPgDn{0x51, 0};
inline constexpr console::Key kIns{0x52, 0};
inline constexpr console::Key kDel{0x53, 0};
// F1 .. F10 for n = 1 .. 10.
constexpr console::Key f(int n) { return {static_cast<std::uint8_t>(0x3A + n), 0}; }
// A printable ASCII character with the scan code of its key on a US keyboard.
console::Key typed(char c);
// Keys for each character of an ASCII text.
std::vector<console::Key> text(std::string_view s);
}  // namespace keys

class ScriptConsole : public console::ScreenConsole {
 public:
  ScriptConsole() = default;
  explicit ScriptConsole(std::vector<console::Key> script) : keys_(script.begin(), script.end()) {}

  void push(console::Key k) { keys_.push_back(k); }
  void push(const std::vector<console::Key>& ks) {
    keys_.insert(keys_.end(), ks.begin(), ks.end());
  }

  // Gives the next scripted key; throws InputClosed when the script is used up.
  console::Key read_key() override;

  // How many keys have been read so far; a test can tell where the engine waited.
  int keys_read() const { return keys_read_; }
  // Called each time the engine waits for a key, before the key is taken.
  std::function<void()> on_read;

  // Row r as text: each cell's byte, code page 437 bytes as they are.
  std::string row(int r) const;
  // Row r's attributes as two hex digits per cell, joined by nothing.
  std::string attrs(int r, int from = 0, int to = console::kColumns - 1) const;

 private:
  std::deque<console::Key> keys_;
  int keys_read_ = 0;
};

}  // namespace testing_support
