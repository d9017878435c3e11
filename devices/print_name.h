// What a name typed into the print field stands for: a printer, the discard device or a file,
// whose path is the name in the locale's encoding.
#pragma once

#include <string>
#include <string_view>

namespace devices {

// How the locale writes characters, and so file names.
enum class NameEncoding { kUtf8, kAscii };

struct PrintName {
  enum class Kind { kFile, kPrinter, kDiscard };
  Kind kind = Kind::kFile;
  int printer = 0;   // kPrinter: 1..3 for LPT1..LPT3 (PRN is LPT1)
  std::string path;  // kFile: the path the file system gets; never holds a control byte
};

// The field holds code page 437 bytes; a path gets each byte's glyph in the locale's
// encoding (UTF-8, else its ASCII look-alike), so a glyph such as 0x1E (a triangle) never
// reaches the file system as a control byte. Trailing blanks are not part of a name, as DOS
// took them. "LPT1".."LPT3", "PRN" and "NUL" in any case, with at most one trailing colon,
// are devices; every other name is a file.
PrintName resolve_print_name(std::string_view field, NameEncoding encoding);

}  // namespace devices
