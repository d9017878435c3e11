// Builds a document image from CR LF text and checks every invariant of the layout.
#pragma once

#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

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

// text: code page 437 bytes, every line ended by CR LF, no other CR or LF.
std::vector<std::uint8_t> build_image(std::span<const std::uint8_t> text);

// Throws BuildError when bytes are not a well-formed image.
void check_image(std::span<const std::uint8_t> bytes);

}  // namespace document
