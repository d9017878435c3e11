// Writing the search index of a text's blocks of lines, and reading one back within its bytes.
#include "document/search_index.h"

#include <algorithm>
#include <bit>

namespace document {
namespace {

int words_for(int blocks) { return (blocks + 63) / 64; }

std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

std::vector<std::uint8_t> build_search_index(std::span<const std::uint8_t> text,
                                             std::span<const std::size_t> starts, int block_lines,
                                             int slots) {
  const int lines = static_cast<int>(starts.size()) - 1;
  const int blocks = (lines + block_lines - 1) / block_lines;
  const int words = words_for(blocks);
  const std::size_t row_bytes = static_cast<std::size_t>(words) * 8;
  std::vector<std::uint8_t> out(kSearchIndexHeaderSize +
                                row_bytes * static_cast<std::size_t>(slots));
  const auto log2_slots = std::countr_zero(static_cast<unsigned>(slots));
  out[0] = static_cast<std::uint8_t>(block_lines & 0xFF);
  out[1] = static_cast<std::uint8_t>(block_lines >> 8);
  out[2] = static_cast<std::uint8_t>(log2_slots);
  out[3] = 0;
  for (int b = 0; b < blocks; ++b) {
    const std::size_t begin = starts[static_cast<std::size_t>(b) * block_lines];
    const std::size_t end = starts[std::min<std::size_t>(
        static_cast<std::size_t>(b + 1) * block_lines, static_cast<std::size_t>(lines))];
    const std::size_t byte = static_cast<std::size_t>(b) / 8;
    const auto bit = static_cast<std::uint8_t>(1u << (b % 8));
    // The line ends' CR LF pairs and those across them never meet a search text's pairs,
    // so they are left out to keep the blocks' slots sparse.
    for (std::size_t at = begin; at + 1 < end; ++at) {
      const std::uint8_t first = text[at], second = text[at + 1];
      if (second == '\r' || first == '\r' || first == '\n') continue;
      const auto slot = search_slot(search_fold(first), search_fold(second), slots);
      out[kSearchIndexHeaderSize + slot * row_bytes + byte] |= bit;
    }
  }
  return out;
}

std::optional<SearchIndex> SearchIndex::read(std::span<const std::uint8_t> bytes, int lines) {
  if (bytes.size() < kSearchIndexHeaderSize || bytes.size() > kMaxSearchIndexBytes || lines < 1)
    return std::nullopt;
  const int block_lines = u16_at(bytes, 0);
  const int log2_slots = u16_at(bytes, 2);
  if (block_lines < 1 || block_lines > kMaxLines || log2_slots < 1 || log2_slots > 16)
    return std::nullopt;
  SearchIndex index;
  index.block_lines_ = block_lines;
  index.block_count_ = (lines + block_lines - 1) / block_lines;
  index.words_ = words_for(index.block_count_);
  index.slots_ = 1 << log2_slots;
  const std::size_t rows = static_cast<std::size_t>(index.slots_) * index.words_ * 8;
  if (bytes.size() != kSearchIndexHeaderSize + rows) return std::nullopt;
  index.rows_ = bytes.subspan(kSearchIndexHeaderSize);
  return index;
}

std::vector<std::uint16_t> SearchIndex::slots_of(std::span<const std::uint8_t> folded) const {
  std::vector<std::uint16_t> out;
  for (std::size_t k = 0; k + 1 < folded.size(); ++k)
    out.push_back(search_slot(folded[k], folded[k + 1], slots_));
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace document
