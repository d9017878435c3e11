// The document image in either layout, 16-bit or wide: header, text, line table and a wide
// image's search index, read-only.
#pragma once

#include <cstdint>
#include <span>

#include "document/image_limits.h"
#include "document/search_index.h"

namespace document {

// A place in the text, counted from its first byte: entry 0 is 0 and the end sentinel
// equals the text length. 32 bits wide so one type serves both layouts.
using Position = std::uint32_t;

enum class Layout { k16Bit, kWide };

// A view over an image of either layout (document/image_limits.h); all fields little-endian.
// Line indexes and counts stay 16-bit signed as the engine's counters are; only positions
// widen. The image is trusted: check_image checked it. A view of bytes too short for a
// header reads as an image with no text and no entries.
class Image {
 public:
  explicit Image(std::span<const std::uint8_t> bytes);

  Layout layout() const { return layout_; }
  Position text_length() const { return text_length_; }
  std::int16_t entry_count() const { return entry_count_; }
  std::int16_t line_count() const { return static_cast<std::int16_t>(entry_count_ - 1); }
  Position line_table_position() const { return table_position_; }
  std::size_t header_size() const {
    return layout_ == Layout::kWide ? kWideHeaderSize : k16BitHeaderSize;
  }

  // Entry i of the line table, 0 <= i <= entry_count() - 1 (the last is the end sentinel).
  Position line_start(int i) const {
    const std::size_t at = header_size() + text_length_;
    return layout_ == Layout::kWide ? u32(at + kWideEntrySize * static_cast<std::size_t>(i))
                                    : u16(at + k16BitEntrySize * static_cast<std::size_t>(i));
  }
  // The byte at a text position; positions at or past the end read as CR, which
  // ends every scan, so no reader can leave the text.
  std::uint8_t at(Position position) const {
    return position < text_.size() ? text_[position] : '\r';
  }
  // Position of the first CR at or after start.
  Position line_end(Position start) const;
  std::span<const std::uint8_t> text() const { return text_; }
  std::span<const std::uint8_t> bytes() const { return bytes_; }
  // The bytes past the line table: a wide image's search index, or none.
  std::span<const std::uint8_t> after_table() const { return after_table_; }
  // The search index those bytes hold; empty where there is none or it does not fit.
  const SearchIndex& search_index() const { return search_index_; }

 private:
  std::uint16_t u16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  std::uint32_t u32(std::size_t at) const {
    return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
  }

  std::span<const std::uint8_t> bytes_;
  Layout layout_ = Layout::k16Bit;
  Position text_length_ = 0;
  std::int16_t entry_count_ = 0;
  Position table_position_ = 0;
  std::span<const std::uint8_t> text_;
  std::span<const std::uint8_t> after_table_;
  SearchIndex search_index_;
};

// The layout the header's first field names: a 16-bit image's text is never empty, so a
// text length of 0 there marks a wide image.
Layout layout_of(std::span<const std::uint8_t> bytes);

}  // namespace document
