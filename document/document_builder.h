// The document builder shared by the build-time generator and the author's kit: a UTF-8
// document text checked line by line and, when nothing is wrong, turned into an image.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "document/image_limits.h"

namespace document {

// Maps one Unicode character to its code page 437 byte, or nothing.
using CharMapper = std::function<std::optional<std::uint8_t>(char32_t)>;

enum class Severity { kError, kWarning };

// One thing the builder found, placed by line and by column in characters of the line as
// written (both from 1).
struct Finding {
  Severity severity;
  int line;
  int column;
  std::string message;
};

// What the document holds, for the author's summary.
struct DocumentFigures {
  std::size_t text_bytes = 0;  // code page 437 text with CR LF line ends
  int lines = 0;
  int colour_codes = 0;
  std::string labels;  // the label byte of each marker, in document order
};

struct BuiltDocument {
  std::vector<Finding> findings;  // in the order of the text
  DocumentFigures figures;
  std::vector<std::uint8_t> image;  // empty when any finding is an error
  bool has_errors() const;
};

inline constexpr int kVisibleCells = 80;

// Reads a text with LF or CR LF line ends. Pure; never throws on any input. The image's
// limits (document/image_limits.h) are those of the layouts allowed.
BuiltDocument build_document(std::string_view utf8, const CharMapper& to_cp437,
                             Layouts layouts = Layouts::kWideWhenNeeded);

}  // namespace document
