// Keyboard events and pasted text as PC keys: the named keys, F1 … F10 with their modifiers,
// characters by the US layout and code page 437. Tab stays the browser's, for moving focus.
#include "web/key_map.h"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

#include "console/cp437.h"
#include "console/pc_keys.h"
#include "console/utf8.h"

namespace web {
namespace {

using console::Key;
using console::Scan;

struct NamedKey {
  std::string_view name;
  Key key;
};

// The keys a KeyboardEvent names by a word, as the PC keyboard reports them.
constexpr std::array<NamedKey, 13> kNamedKeys = {{
    {"ArrowUp", console::kUpKey},
    {"ArrowDown", console::kDownKey},
    {"ArrowLeft", console::kLeftKey},
    {"ArrowRight", console::kRightKey},
    {"PageUp", console::kPgUpKey},
    {"PageDown", console::kPgDnKey},
    {"Home", console::kHomeKey},
    {"End", console::kEndKey},
    {"Insert", console::kInsKey},
    {"Delete", console::kDeleteKey},
    {"Backspace", console::kBackspaceKey},
    {"Enter", console::kEnterKey},
    {"Escape", console::kEscKey},
}};

// 1 … 10 for "F1" … "F10", else 0.
int function_number(std::string_view name) {
  if (name.size() < 2 || name.size() > 3 || name[0] != 'F') return 0;
  int n = 0;
  for (const char c : name.substr(1)) {
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
  }
  return n >= 1 && n <= 10 && name[1] != '0' ? n : 0;
}

// The one character a key event's name holds, or nothing when the name is a word.
std::optional<char32_t> single_character(std::string_view name) {
  const console::Utf8Char c = console::decode_utf8(name);
  if (c.status != console::Utf8Char::Status::kOk || c.length != name.size()) return std::nullopt;
  return c.code;
}

// A character as the keyboard types it: ASCII with its key's scan code, any other character
// code page 437 holds without a key of its own, as the terminal reads it.
std::optional<Key> typed(char32_t c) {
  if (c >= 0x20 && c < 0x7F) return console::typed_key(static_cast<char>(c));
  if (c < 0x80) return std::nullopt;
  if (const auto byte = console::from_unicode(c)) return Key{Scan::kNone, *byte};
  return std::nullopt;
}

}  // namespace

std::optional<Key> key_for(const PageEvent& event) {
  if (event.kind != PageEvent::Kind::kKey) return std::nullopt;
  if (const int n = function_number(event.text); n > 0) {
    // The PC gives Shift, Ctrl and Alt with F1 … F10 codes of their own, blocks of ten.
    const auto code = [n](std::uint8_t first) { return static_cast<std::uint8_t>(first + n - 1); };
    if (event.meta) return std::nullopt;
    if (event.alt) return Key{code(Scan::kAltF1), 0};
    if (event.ctrl) return Key{code(Scan::kCtrlF1), 0};
    if (event.shift) return Key{code(Scan::kShiftF1), 0};
    return console::function_key(n);
  }
  // Ctrl, Alt and Meta with any other key stay the browser's.
  if (event.ctrl || event.alt || event.meta) return std::nullopt;
  for (const auto& named : kNamedKeys)
    if (named.name == event.text) return named.key;
  if (const auto c = single_character(event.text)) return typed(*c);
  return std::nullopt;
}

std::string page_key_names() {
  std::string names;
  for (int n = 1; n <= 10; ++n) names += "F" + std::to_string(n) + " ";
  for (const auto& named : kNamedKeys) (names += named.name) += ' ';
  names.pop_back();
  return names;
}

std::vector<Key> pasted_keys(std::string_view utf8) {
  std::vector<Key> keys;
  while (!utf8.empty()) {
    const console::Utf8Char c = console::decode_utf8(utf8);
    const std::size_t length = c.length > 0 ? c.length : utf8.size();
    if (c.status == console::Utf8Char::Status::kOk && c.code >= 0x20 && c.code != 0x7F) {
      if (const auto byte = console::from_unicode(c.code)) keys.push_back({Scan::kNone, *byte});
    }
    utf8.remove_prefix(length);
  }
  return keys;
}

std::vector<Key> keys_for(const PageEvent& event) {
  if (event.kind == PageEvent::Kind::kPaste) return pasted_keys(event.text);
  if (const auto key = key_for(event)) return {*key};
  return {};
}

}  // namespace web
