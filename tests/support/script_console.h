// A console for engine tests: a TextScreen plus a queue of scripted keys.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/pc_keys.h"

namespace testing_support {

// PC keys by name for scripts: the console's own names, kept short here.
namespace keys {
inline constexpr console::Key kEsc = console::kEscKey;
inline constexpr console::Key kEnter = console::kEnterKey;
inline constexpr console::Key kBackspace = console::kBackspaceKey;
inline constexpr console::Key kTab = console::kTabKey;
inline constexpr console::Key kSpace = console::kSpaceKey;
inline constexpr console::Key kHome = console::kHomeKey;
inline constexpr console::Key kUp = console::kUpKey;
inline constexpr console::Key kPgUp = console::kPgUpKey;
inline constexpr console::Key kLeft = console::kLeftKey;
inline constexpr console::Key kRight = console::kRightKey;
inline constexpr console::Key kEnd = console::kEndKey;
inline constexpr console::Key kDown = console::kDownKey;
inline constexpr console::Key kPgDn = console::kPgDnKey;
inline constexpr console::Key kIns = console::kInsKey;
inline constexpr console::Key kDel = console::kDeleteKey;
// F1 .. F10 for n = 1 .. 10.
constexpr console::Key f(int n) { return console::function_key(n); }
// A printable ASCII character with the scan code of its key on a US keyboard.
constexpr console::Key typed(char c) { return console::typed_key(c); }
// Ctrl and Alt with a letter, a … z.
constexpr console::Key ctrl(char letter) { return console::ctrl_letter(letter); }
constexpr console::Key alt(char letter) { return console::alt_letter(letter); }
// Keys for each character of an ASCII text.
std::vector<console::Key> text(std::string_view s);
// The key a browser's KeyboardEvent.key name stands for (ArrowUp, PageDown, F1, Escape ...),
// as the key scripts name them; nothing for any other name.
std::optional<console::Key> named(std::string_view name);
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
