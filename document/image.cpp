// Reading the image's header in either layout, the search index after a wide one's line
// table, and the accessors that scan the text.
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
  if (entry_count_ < 1) return;
  const std::size_t entry = layout_ == Layout::kWide ? kWideEntrySize : k16BitEntrySize;
  const std::size_t table_end =
      header_size() + std::size_t{text_length_} + entry * static_cast<std::size_t>(entry_count_);
  if (table_end >= bytes.size()) return;
  after_table_ = bytes.subspan(table_end);
  if (layout_ == Layout::kWide) {
    if (const auto index = SearchIndex::read(after_table_, line_count())) search_index_ = *index;
  }
}

Position Image::line_end(Position start) const {
  if (start >= text_.size()) return start;
  const auto from = text_.begin() + start;
  return start + static_cast<Position>(std::find(from, text_.end(), '\r') - from);
}

}  // namespace document
