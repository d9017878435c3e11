// Accessors of the document image that need more than one table read.
#include "document/image.h"

namespace document {

std::uint16_t Image::line_end(std::uint16_t start) const {
  std::uint16_t p = start;
  while (p < text_length() && at(p) != '\r') ++p;
  return p;
}

}  // namespace document
