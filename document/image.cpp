// Reading the image's header in either layout, and the accessors that scan the text.
#include "document/image.h"

#include <algorithm>

namespace document {

Layout layout_of(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 2 && bytes[0] == 0 && bytes[1] == 0 ? Layout::kWide : Layout::k16Bit;
}

Image::Image(std::span<const std::uint8_t> bytes) : bytes_(bytes), layout_(layout_of(bytes)) {
  if (bytes.size() < header_size()) return;
  entry_count_ = static_cast<std::int16_t>(u16(2));
  if (layout_ == Layout::kWide) {
    text_length_ = u32(4);
    table_position_ = u32(8);
  } else {
    text_length_ = u16(0);
    table_position_ = u16(4);
  }
  // A header that claims more text than the bytes hold views only what is there; such an
  // image breaks its size invariant and is never trusted, but reading it stays in bounds.
  text_ = bytes.subspan(header_size(),
                        std::min<std::size_t>(text_length_, bytes.size() - header_size()));
}

Position Image::line_end(Position start) const {
  if (start >= text_.size()) return start;
  const auto from = text_.begin() + start;
  return start + static_cast<Position>(std::find(from, text_.end(), '\r') - from);
}

}  // namespace document
