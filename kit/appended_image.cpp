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

}  // namespace

AppendedImage load_appended_image(std::span<const std::uint8_t> program_bytes) {
  if (program_bytes.size() < kTrailerSize ||
      !std::equal(std::begin(kTrailerMagic), std::end(kTrailerMagic),
                  program_bytes.end() - kTrailerSize)) {
    return {{}, "no document image is attached to this program"};
  }
  const auto trailer = program_bytes.last(kTrailerSize);
  const std::size_t length = u32_at(trailer, sizeof kTrailerMagic);
  const std::uint32_t crc = u32_at(trailer, sizeof kTrailerMagic + 4);
  if (length > program_bytes.size() - kTrailerSize || length > kMaxAppendedBytes) {
    return {{}, "the attached document image is cut short"};
  }
  const auto image = program_bytes.subspan(program_bytes.size() - kTrailerSize - length, length);
  if (crc_of(image) != crc)
    return {{}, "the attached document image is damaged: checksum mismatch"};
  if (const auto broken = document::broken_invariant(image)) {
    return {{},
            "the attached document image is damaged: it breaks its invariant \"" +
                std::string(document::invariant_name(*broken)) + "\""};
  }
  return {image, {}};
}

std::vector<std::uint8_t> append_image(std::span<const std::uint8_t> stub,
                                       std::span<const std::uint8_t> image) {
  std::vector<std::uint8_t> out;
  out.reserve(stub.size() + image.size() + kTrailerSize);
  out.insert(out.end(), stub.begin(), stub.end());
  out.insert(out.end(), image.begin(), image.end());
  out.insert(out.end(), std::begin(kTrailerMagic), std::end(kTrailerMagic));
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
  const std::size_t want = std::min(size, kMaxAppendedBytes);
  std::vector<std::uint8_t> tail(want);
  std::size_t got = 0;
  while (got < want) {
    const ssize_t n =
        pread(fd, tail.data() + got, want - got, static_cast<off_t>(size - want + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      error = n < 0 ? std::strerror(errno) : "the file ended early";
      close(fd);
      return {};
    }
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return tail;
}

}  // namespace kit
