// The document image: header, document text and line table, with read-only accessors.
#pragma once

#include <cstdint>
#include <span>

namespace document {

// A view over an image laid out as: u16 text length, i16 entry count, u16 line-table
// position, the text, then entry-count u16 line starts (all little-endian).
// Positions count from the text's first byte, so entry 0 is 0 and the end sentinel
// equals the text length. The image is trusted: build_image checked it.
class Image {
 public:
  explicit Image(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint16_t text_length() const { return u16(0); }
  std::int16_t entry_count() const { return static_cast<std::int16_t>(u16(2)); }
  std::int16_t line_count() const { return static_cast<std::int16_t>(entry_count() - 1); }
  std::uint16_t line_table_position() const { return u16(4); }

  // Entry i of the line table, 0 <= i <= entry_count() - 1 (the last is the end sentinel).
  std::uint16_t line_start(int i) const { return u16(kHeaderSize + text_length() + 2 * i); }
  // The byte at a text position; positions at or past the end read as CR, which
  // ends every scan, so no reader can leave the text.
  std::uint8_t at(std::uint16_t position) const {
    return position < text_length() ? bytes_[kHeaderSize + position] : '\r';
  }
  // Position of the first CR at or after start.
  std::uint16_t line_end(std::uint16_t start) const;
  std::span<const std::uint8_t> text() const { return bytes_.subspan(kHeaderSize, text_length()); }
  std::span<const std::uint8_t> bytes() const { return bytes_; }

  static constexpr int kHeaderSize = 6;

 private:
  std::uint16_t u16(std::size_t at) const {
    return static_cast<std::uint16_t>(bytes_[at] | bytes_[at + 1] << 8);
  }
  std::span<const std::uint8_t> bytes_;
};

}  // namespace document
