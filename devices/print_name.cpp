// Print names: code page 437 field bytes into the locale's encoding, and the device names.
#include "devices/print_name.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include "console/cp437.h"
#include "console/utf8.h"

namespace devices {
namespace {

std::string in_locale(std::string_view field, NameEncoding encoding) {
  std::string name;
  for (const char c : field) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (encoding == NameEncoding::kUtf8) {
      console::append_utf8(name, console::glyph(byte));
    } else {
      name.push_back(console::ascii_fallback(byte));
    }
  }
  return name;
}

// 1..3 for the printers, 0 for "NUL", nothing for any other name.
std::optional<int> device_number(std::string_view name) {
  if (name.ends_with(':')) name.remove_suffix(1);
  std::string word(name);
  // ASCII letters only: the user's locale must not change which names are devices.
  std::transform(word.begin(), word.end(), word.begin(), [](char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  });
  if (word == "LPT1" || word == "PRN") return 1;
  if (word == "LPT2") return 2;
  if (word == "LPT3") return 3;
  if (word == "NUL") return 0;
  return std::nullopt;
}

}  // namespace

PrintName resolve_print_name(std::string_view field, NameEncoding encoding) {
  // Converted first: bytes that show as blanks (0x00, 0xFF) are trailing blanks too, and a
  // name is a device exactly when it reads as one.
  std::string name = in_locale(field, encoding);
  name.erase(name.find_last_not_of(' ') + 1);
  const std::optional<int> number = device_number(name);
  if (!number) return {.kind = PrintName::Kind::kFile, .path = std::move(name)};
  if (*number == 0) return {.kind = PrintName::Kind::kDiscard, .path = {}};
  return {.kind = PrintName::Kind::kPrinter, .printer = *number, .path = {}};
}

}  // namespace devices
