// Fuzz target of the device service's name handling: any field bytes in either encoding give a
// device, or a file path without control bytes that reads back as the field and is never a
// device's name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "console/utf8.h"
#include "devices/print_name.h"
#include "fuzz/fuzz_check.h"

namespace {

using devices::NameEncoding;
using devices::PrintName;

// The field byte a path's character stands for: the glyph's byte, or a blank for the bytes
// that show as blanks.
bool shows_as(char32_t c, std::uint8_t byte, NameEncoding encoding) {
  if (encoding == NameEncoding::kAscii)
    return c == static_cast<char32_t>(console::ascii_fallback(byte));
  return c == console::glyph(byte);
}

void check_file(std::string_view field, const PrintName& name, NameEncoding encoding) {
  const std::string& path = name.path;
  fuzz::check(!path.ends_with(' '), "a path ends in a blank");
  std::size_t k = 0;  // the field byte the next character stands for
  for (std::size_t i = 0; i < path.size();) {
    const auto byte = static_cast<std::uint8_t>(path[i]);
    fuzz::check(byte >= 0x20 && byte != 0x7F, "a control byte in a path");
    const console::Utf8Char c = console::decode_utf8(std::string_view(path).substr(i));
    fuzz::check(c.status == console::Utf8Char::Status::kOk, "a path that is not UTF-8");
    fuzz::check(encoding == NameEncoding::kUtf8 || c.code < 0x80, "an ASCII path beyond ASCII");
    fuzz::check(k < field.size(), "a path longer than its field");
    fuzz::check(shows_as(c.code, static_cast<std::uint8_t>(field[k]), encoding),
                "a path character that is not its field byte's glyph");
    i += c.length;
    ++k;
  }
  // What was dropped were the trailing blanks, nothing else.
  for (; k < field.size(); ++k) {
    fuzz::check(shows_as(U' ', static_cast<std::uint8_t>(field[k]), encoding),
                "a path that lost more than trailing blanks");
  }
  // A path that reads as a device's name would be a device: named again, it is the same file.
  bool ascii = true;
  for (const char ch : path) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii) {
    const PrintName again = devices::resolve_print_name(path, NameEncoding::kAscii);
    fuzz::check(again.kind == PrintName::Kind::kFile && again.path == path,
                "a file's path names a device or another file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const NameEncoding encoding = (data[0] & 1) != 0 ? NameEncoding::kAscii : NameEncoding::kUtf8;
  const std::string_view field(reinterpret_cast<const char*>(data + 1), size - 1);
  const PrintName name = devices::resolve_print_name(field, encoding);
  switch (name.kind) {
    case PrintName::Kind::kFile:
      check_file(field, name, encoding);
      break;
    case PrintName::Kind::kPrinter:
      fuzz::check(name.printer >= 1 && name.printer <= 3, "a printer other than LPT1..LPT3");
      fuzz::check(name.path.empty(), "a printer with a path");
      break;
    case PrintName::Kind::kDiscard:
      fuzz::check(name.path.empty(), "NUL with a path");
      break;
  }
  return 0;
}
