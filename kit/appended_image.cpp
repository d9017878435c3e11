// The appended image: trailer layout, CRC-32 through zlib, and the checks before a viewer
// trusts what it finds at its own end.
#include "kit/appended_image.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "document/image.h"
#include "document/image_builder.h"

namespace kit {
namespace {

// Joins a document image to the end of a viewer program and finds it again there. append_image
// lays down stub, image and trailer in the order that load_appended_image walks back from the end,
// so the two must change together. read_file_tail maps only the end of a file, sized by the same
// trailer, and makes no other check; its bytes suit the loader because the loader counts every
// offset from the end. FileTail owns the mapping, so an image found in it is valid only while that
// FileTail lives.
std::uint32_t crc_of(std::span<const std::uint8_t> bytes) {
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), bytes.data(), static_cast<uInt>(bytes.size())));
}

// Each byte is widened before the shift, since a plain uint8_t would become a signed int and a top
// byte of 0x80 or more would reach its sign bit. Bytes 10 27 00 00 give 0x2710, or 10000. The
// caller makes sure that four bytes follow `at`.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | static_cast<std::uint32_t>(bytes[at + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[at + 2]) << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8)
    out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// The layout a trailer's magic names, or nothing when the bytes end in no trailer.
std::optional<document::Layout> trailer_layout(std::span<const std::uint8_t> program_bytes) {
  // Must come first: last() on a span shorter than the count asked for is undefined.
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
  // The subtraction cannot wrap, because trailer_layout has already found a whole trailer. Of 1000
  // bytes, 984 remain for the image, so a length of 985 is refused before subspan uses it.
  if (length > program_bytes.size() - kTrailerSize || length > max_image_bytes(*layout)) {
    return {{}, "the attached document image is cut short"};
  }
  const auto image = program_bytes.subspan(program_bytes.size() - kTrailerSize - length, length);
  if (crc_of(image) != crc)
    return {{}, "the attached document image is damaged: checksum mismatch"};
  // The checksum covers the image alone, not the magic, so a magic of one layout in front of an
  // image of the other is caught only here.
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

FileTail::FileTail(FileTail&& other) noexcept
    : map_(std::exchange(other.map_, nullptr)),
      map_length_(std::exchange(other.map_length_, 0)),
      bytes_(std::exchange(other.bytes_, {})) {}

// The old mapping moves into `other` and is unmapped when that is destroyed, so nothing leaks and
// self-assignment does no harm.
FileTail& FileTail::operator=(FileTail&& other) noexcept {
  std::swap(map_, other.map_);
  std::swap(map_length_, other.map_length_);
  std::swap(bytes_, other.bytes_);
  return *this;
}

FileTail::~FileTail() {
  if (map_) munmap(map_, map_length_);
}

FileTail read_file_tail(const std::string& path, std::string& error) {
  FileTail tail;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (fd < 0 || fstat(fd, &st) != 0) {
    // The reason is taken before close, which may change errno.
    error = std::strerror(errno);
    if (fd >= 0) close(fd);
    return tail;
  }
  const auto size = static_cast<std::size_t>(st.st_size);
  // The trailer first, then only as much as it names: a small image costs what it ever did,
  // however large the largest one may be.
  const auto map = [&](std::size_t length) {
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // mmap takes only offsets on a page boundary. With 4096-byte pages, a size of 10000 and a
    // length of 16, the mapping starts at 8192 and the tail lies 1792 bytes into it.
    const std::size_t from = (size - length) / page * page;
    if (tail.map_) munmap(tail.map_, tail.map_length_);
    tail.map_length_ = size - from;
    tail.map_ =
        mmap(nullptr, tail.map_length_, PROT_READ, MAP_PRIVATE, fd, static_cast<off_t>(from));
    if (tail.map_ == MAP_FAILED) {
      error = std::strerror(errno);
      // MAP_FAILED is not null, so the destructor would try to unmap it if it stayed.
      tail.map_ = nullptr;
      tail.bytes_ = {};
      return false;
    }
    tail.bytes_ =
        std::span(static_cast<const std::uint8_t*>(tail.map_) + (size - length - from), length);
    return true;
  };
  if (size > 0 && map(std::min(size, kTrailerSize))) {
    const auto layout = trailer_layout(tail.bytes_);
    // The length is read out of the first mapping before `map` releases it. A length beyond the
    // file's start maps the whole file, and the loader then reports the image as cut short.
    if (layout && u32_at(tail.bytes_, kMagicSize) <= max_image_bytes(*layout))
      map(std::min(size, u32_at(tail.bytes_, kMagicSize) + kTrailerSize));
  }
  // A mapping stays valid after its descriptor is closed.
  close(fd);
  return tail;
}

}  // namespace kit
