// Builds a document image, 16-bit or wide, from CR LF text and checks every layout invariant.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "document/image.h"
#include "document/image_limits.h"

namespace document {

// A text that cannot become an image; line and column count from 1.
class BuildError : public std::runtime_error {
 public:
  BuildError(int line, int column, const std::string& what)
      : std::runtime_error(what), line_(line), column_(column) {}
  int line() const { return line_; }
  int column() const { return column_; }

 private:
  int line_;
  int column_;
};

// text: code page 437 bytes, every line ended by CR LF, no other CR or LF. The 16-bit layout
// whenever it holds the text, else the wide one where `layouts` allows it.
std::vector<std::uint8_t> build_image(std::span<const std::uint8_t> text,
                                      Layouts layouts = Layouts::k16BitOnly);

// The same in the layout given, where its limits hold the text: a small text in the wide
// layout is a sound image too, which lets tests and the fuzz target reach it cheaply.
std::vector<std::uint8_t> build_image_as(std::span<const std::uint8_t> text, Layout layout);

// The invariants every image satisfies, in the order check_image tests them.
enum class ImageInvariant {
  kHeader,           // the header's bytes are there: 6, or 12 in a wide image
  kEntryCount,       // at least one line and the end sentinel
  kLimits,           // the layout's limits: 65535 bytes of text and table, or 9,999 lines and 4 MiB
  kSize,             // header + text length + entry size x entry count bytes, nothing more
                     // but a wide image's search index
  kSearchIndex,      // what follows a wide image's line table is a search index that fits it
  kTablePosition,    // the line table follows the text
  kFirstEntry,       // entry 0 is the text's first byte
  kEndSentinel,      // the last entry is the end of the text
  kEntriesInText,    // every entry lies within the text
  kEntriesIncrease,  // each line holds its CR LF at least
  kLineEndsInCrLf,   // the two bytes before each next entry are CR LF
  kNoLineBreakInside,  // no other CR or LF inside a line
};

// A short name of the invariant, for messages: "entry count", "line ends in CR LF".
std::string_view invariant_name(ImageInvariant invariant);

// The first invariant the bytes break, or nothing for a well-formed image. Safe on any bytes.
std::optional<ImageInvariant> broken_invariant(std::span<const std::uint8_t> bytes);

// Throws BuildError naming the broken invariant when bytes are not a well-formed image.
void check_image(std::span<const std::uint8_t> bytes);

}  // namespace document
