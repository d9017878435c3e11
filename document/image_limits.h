// The limits of the two image layouts, 16-bit and wide: every bound on an image derives from here.
#pragma once

#include <cstddef>

namespace document {

// The 16-bit image: u16 text length, i16 entry count, u16 line-table position, the text, then
// u16 line starts. Text and line table share the 16-bit position space.
inline constexpr std::size_t k16BitHeaderSize = 6;
inline constexpr std::size_t k16BitEntrySize = 2;
inline constexpr std::size_t kMax16BitTextAndTable = 0xFFFF;  // text + 2 x entry count
inline constexpr std::size_t kMax16BitImageBytes = k16BitHeaderSize + kMax16BitTextAndTable;

// The wide image, for the kit's large documents: u16 0 (a 16-bit image's text is never
// empty), i16 entry count, u32 text length, u32 line-table position, the text, u32 line
// starts, then (from the kit) a search index. The status row and go to line carry four
// digits, so 9,999 lines bound it.
inline constexpr std::size_t kWideHeaderSize = 12;
inline constexpr std::size_t kWideEntrySize = 4;
inline constexpr int kMaxLines = 9999;
inline constexpr std::size_t kMaxWideText = std::size_t{4} << 20;  // 4 MiB

// The search index, whatever follows a wide image's line table (none in an image from before
// it): u16 lines per block (1 to 9,999), u16 log2 of the slot count (1 to 16), then for each
// slot a row of a bit per block: block b is bit b % 64 of the row's little-endian u64 number
// b / 64, each row as many u64s as the blocks need, the bits past the last block 0. A block
// holds whole lines, since a search text never holds a CR or LF; a slot's bit is set where two
// adjacent bytes of a line, folded as the search folds, hash to the slot
// (document/search_index.h). A find scans only the blocks whose bits hold all of its pairs.
inline constexpr std::size_t kSearchIndexHeaderSize = 4;
inline constexpr int kSearchBlockLines = 32;  // what the kit writes (docs/benchmark.md)
inline constexpr int kSearchSlots = 1024;
inline constexpr std::size_t kMaxSearchIndexBytes = std::size_t{1} << 20;
inline constexpr std::size_t kMaxWideImageBytes =
    kWideHeaderSize + kMaxWideText + kWideEntrySize * (kMaxLines + 1) + kMaxSearchIndexBytes;

// The viewer counts offsets in a line as signed 16-bit numbers (the horizontal offset, a
// marker's or a hit's place), so no line may hold more bytes than they reach.
inline constexpr std::size_t kMaxLineBytes = 0x7FFF;

// The largest image of either layout: what a reader of an image of unknown layout may need.
inline constexpr std::size_t kMaxImageBytes =
    kMaxWideImageBytes > kMax16BitImageBytes ? kMaxWideImageBytes : kMax16BitImageBytes;

// The layouts a build may choose from. The programs' generator keeps to the 16-bit one;
// the kit takes the wide one where the 16-bit one cannot hold the text.
enum class Layouts { k16BitOnly, kWideWhenNeeded };

}  // namespace document
