// The appended image: trailer layout, CRC-32 through zlib, and the checks before a viewer
// trusts what it finds at its own end.
#include "kit/appended_image.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "document/image.h"
#include "document/image_builder.h"

namespace kit {
namespace {

std::uint32_t crc_of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Fills `into` from the file's byte `from` on; false with `error` set when it cannot.
bool read_at(int fd, std::vector<std::uint8_t>& into, std::size_t from, std::string& error) {
  std::size_t got = 0;
  while (got < into.size()) {
    const ssize_t n =
        pread(fd, into.data() + got, into.size() - got, static_cast<off_t>(from + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "the file ended early";
      return false;
    }
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// The layout a trailer's magic names, or nothing when the bytes end in no trailer.
std::optional<document::Layout> trailer_layout(std::span<const std::uint8_t> program_bytes) {
  if (program_bytes.size() < kTrailerSize) return std::nullopt;
  const auto magic = program_bytes.last(kTrailerSize).first(kMagicSize);
  if (std::equal(magic.begin(), magic.end(), std::begin(k16BitTrailerMagic)))
    return document::Layout::k16Bit;
  if (std::equal(magic.begin(), magic.end(), std::begin(kWideTrailerMagic)))
    return document::Layout::kWide;
  return std::nullopt;
}

std::size_t max_image_bytes(document::Layout layout) {
  return layout == document::Layout::kWide ? document::kMaxWideImageBytes
                                           : document::kMax16BitImageBytes;
}

}  // namespace

AppendedImage load_appended_image(std::span<const std::uint8_t> program_bytes) {
  const auto layout = trailer_layout(program_bytes);
  if (!layout) return {{}, "no document image is attached to this program"};
  const auto trailer = program_bytes.last(kTrailerSize);
  const std::size_t length = u32_at(trailer, kMagicSize);
  const std::uint32_t crc = u32_at(trailer, kMagicSize + 4);
  if (length > program_bytes.size() - kTrailerSize || length > max_image_bytes(*layout)) {
    return {{}, "the attached document image is cut short"};
  }
  const auto image = program_bytes.subspan(program_bytes.size() - kTrailerSize - length, length);
  if (crc_of(image) != crc)
    return {{}, "the attached document image is damaged: checksum mismatch"};
  if (document::layout_of(image) != *layout)
    return {{}, "the attached document image is damaged: its layout is not the trailer's"};
  if (const auto broken = document::broken_invariant(image)) {
    return {{},
            "the attached document image is damaged: it breaks its invariant \"" +
                std::string(document::invariant_name(*broken)) + "\""};
  }
  return {image, {}};
}

std::vector<std::uint8_t> append_image(std::span<const std::uint8_t> stub,
                                       std::span<const std::uint8_t> image) {
  const auto& magic = document::layout_of(image) == document::Layout::kWide ? kWideTrailerMagic
                                                                            : k16BitTrailerMagic;
  std::vector<std::uint8_t> out;
  out.reserve(stub.size() + image.size() + kTrailerSize);
  out.insert(out.end(), stub.begin(), stub.end());
  out.insert(out.end(), image.begin(), image.end());
  out.insert(out.end(), std::begin(magic), std::end(magic));
  put_u32(out, static_cast<std::uint32_t>(image.size()));
  put_u32(out, crc_of(image));
  return out;
}

std::vector<std::uint8_t> read_file_tail(const std::string& path, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return {};
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // The trailer first, then only as much as it names: a small image is read as fast
  // as it ever was, however large the largest one may be.
  std::vector<std::uint8_t> tail(std::min(size, kTrailerSize));
  bool read = read_at(fd, tail, size - tail.size(), error);
  const auto layout = read ? trailer_layout(tail) : std::nullopt;
  if (layout && u32_at(tail, kMagicSize) <= max_image_bytes(*layout)) {
    tail.resize(std::min(size, u32_at(tail, kMagicSize) + kTrailerSize));
    read = read_at(fd, tail, size - tail.size(), error);
  }
  if (!read) tail.clear();
  close(fd);
  return tail;
}

}  // namespace kit
