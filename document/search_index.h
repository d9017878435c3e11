// The search index of a wide image: for each block of lines, the folded byte pairs it holds,
// hashed into slots, so that a find reads only the blocks that can hold its text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "document/image_limits.h"

namespace document {

// The search's folding: only the letters a to z fold; every other byte, those above 0x7F
// included, is compared as it stands.
constexpr std::uint8_t search_fold(std::uint8_t b) {
  return b >= 'a' && b <= 'z' ? static_cast<std::uint8_t>(b - 0x20) : b;
}

// The slot of two adjacent bytes, already folded, among `slots` (a power of two): the top bits
// of a multiplicative hash, which spread the pairs of running text evenly.
constexpr std::uint16_t search_slot(std::uint8_t first, std::uint8_t second, int slots) {
  const std::uint32_t pair = static_cast<std::uint32_t>(first) << 8 | second;
  return static_cast<std::uint16_t>((pair * 2654435761u) >> 16 &
                                    static_cast<std::uint32_t>(slots - 1));
}

// The index bytes of a text with the given line starts (the end sentinel last), in the layout
// image_limits.h describes: blocks of `block_lines` lines, `slots` a power of two from 2 to
// 65536.
std::vector<std::uint8_t> build_search_index(std::span<const std::uint8_t> text,
                                             std::span<const std::size_t> starts,
                                             int block_lines = kSearchBlockLines,
                                             int slots = kSearchSlots);

// A view over an index; an empty one (none, or one whose header or size does not fit the
// image's lines) lets every block through.
class SearchIndex {
 public:
  SearchIndex() = default;
  // The index in `bytes` for an image of `lines` lines, or nothing where its header or size
  // does not fit them; never reads past `bytes`.
  static std::optional<SearchIndex> read(std::span<const std::uint8_t> bytes, int lines);

  bool empty() const { return rows_.empty(); }
  int block_lines() const { return block_lines_; }
  int block_count() const { return block_count_; }
  int word_count() const { return words_; }
  int slots() const { return slots_; }

  // The slots of a folded text's adjacent pairs, for candidates(); none for one byte.
  std::vector<std::uint16_t> slots_of(std::span<const std::uint8_t> folded) const;
  // Blocks 64 w to 64 w + 63 that may hold every slot given: bit k stands for block 64 w + k.
  std::uint64_t candidates(int w, std::span<const std::uint16_t> slots) const {
    std::uint64_t bits = ~std::uint64_t{0};
    for (const std::uint16_t slot : slots) bits &= word(slot, w);
    return bits;
  }

 private:
  std::uint64_t word(int slot, int w) const {
    const std::uint8_t* at = rows_.data() + (static_cast<std::size_t>(slot) * words_ + w) * 8;
    std::uint64_t value = 0;
    for (int k = 7; k >= 0; --k) value = value << 8 | at[k];
    return value;
  }

  std::span<const std::uint8_t> rows_;
  int block_lines_ = 0;
  int block_count_ = 0;
  int words_ = 0;
  int slots_ = 0;
};

}  // namespace document
