// A document image appended to a viewer program: the trailer that finds it, the loader that
// checks it, and the bytes a built program consists of.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kit {

// The program ends in: image bytes, then the trailer: the magic, the image's length and
// its CRC-32, both 32-bit little-endian.
inline constexpr char kTrailerMagic[8] = {'P', 'A', 'G', 'E', 'K', 'I', 'T', '1'};
inline constexpr std::size_t kTrailerSize = sizeof kTrailerMagic + 4 + 4;
// The most a loader need read from the end of a program: the largest image and its trailer.
inline constexpr std::size_t kMaxAppendedBytes = 6 + 0xFFFF + 2 * 0x8000 + kTrailerSize;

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

// The last kMaxAppendedBytes of a file (all of it when shorter); empty with `error` set to
// the system's reason when it cannot be read.
std::vector<std::uint8_t> read_file_tail(const std::string& path, std::string& error);

}  // namespace kit
