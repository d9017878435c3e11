// A document image appended to a viewer program: the trailer that finds it, the loader that
// checks it, and the bytes a built program consists of.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "document/image_limits.h"

namespace kit {

// The program ends in: image bytes, then the trailer: the magic, the image's length and
// its CRC-32, both 32-bit little-endian. Each layout has its own magic, so a stub that knows
// only 16-bit images finds no image in a program that carries a wide one.
inline constexpr std::size_t kMagicSize = 8;
inline constexpr char k16BitTrailerMagic[kMagicSize] = {'P', 'A', 'G', 'E', 'K', 'I', 'T', '1'};
inline constexpr char kWideTrailerMagic[kMagicSize] = {'P', 'A', 'G', 'E', 'K', 'I', 'T', '2'};
inline constexpr std::size_t kTrailerSize = kMagicSize + 4 + 4;
// The most a loader need read from the end of a program: the largest image and its trailer.
inline constexpr std::size_t kMaxAppendedBytes = document::kMaxImageBytes + kTrailerSize;

// The image found at the end of a program's bytes, or why there is none. `image` views
// into the bytes given; it is empty exactly when `problem` is not.
struct AppendedImage {
  std::span<const std::uint8_t> image;
  std::string problem;
};

// Pure and safe on any bytes: the whole program or only its last bytes will do.
AppendedImage load_appended_image(std::span<const std::uint8_t> program_bytes);

// A viewer stub with the image and its trailer after it.
std::vector<std::uint8_t> append_image(std::span<const std::uint8_t> stub,
                                       std::span<const std::uint8_t> image);

// The last bytes of a program file that a loader needs: the trailer and the image it names
// (the trailer alone, or the whole file when shorter, when it names none that fits). Mapped
// from the file, not copied: the pages come straight from the system's cache, which keeps a
// large image's start-up close to a small one's. A file must not shrink while it is mapped; the
// viewer stub maps its own executable, which the system keeps from being written as it runs.
class FileTail {
 public:
  FileTail() = default;
  FileTail(FileTail&& other) noexcept;
  FileTail& operator=(FileTail&& other) noexcept;
  ~FileTail();

  std::span<const std::uint8_t> bytes() const { return bytes_; }
  operator std::span<const std::uint8_t>() const { return bytes_; }
  std::size_t size() const { return bytes_.size(); }

 private:
  friend FileTail read_file_tail(const std::string& path, std::string& error);
  void* map_ = nullptr;  // the mapping, from a page boundary at or before the tail
  std::size_t map_length_ = 0;
  std::span<const std::uint8_t> bytes_;
};

// The tail of the file at `path`; empty with `error` set to the system's reason when it
// cannot be read.
FileTail read_file_tail(const std::string& path, std::string& error);

}  // namespace kit
