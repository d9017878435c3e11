// The image builder: lays out header, text and line table, and checks every invariant.
#include "document/image_builder.h"

#include "document/image.h"

namespace document {
namespace {

constexpr std::size_t kPositionSpace = 0x10000;

void put16(std::vector<std::uint8_t>& out, std::size_t at, unsigned value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

}  // namespace

std::vector<std::uint8_t> build_image(std::span<const std::uint8_t> text) {
  std::vector<std::size_t> starts{0};
  int line = 1;
  int column = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t b = text[i];
    if (b == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n')
        throw BuildError(line, column, "CR not followed by LF");
      ++i;
      starts.push_back(i + 1);
      ++line;
      column = 1;
    } else if (b == '\n') {
      throw BuildError(line, column, "LF without CR");
    } else {
      ++column;
    }
  }
  if (text.empty()) throw BuildError(1, 1, "empty text");
  if (starts.back() != text.size()) throw BuildError(line, column, "last line has no CR LF");

  const std::size_t entries = starts.size();
  const std::size_t size = Image::kHeaderSize + text.size() + 2 * entries;
  // Text length, line-table position and every entry are 16-bit; the entry count
  // is read signed and must stay positive.
  if (text.size() + 2 * entries > kPositionSpace - 1 || entries > 0x7FFF)
    throw BuildError(line, 1, "text too large for 16-bit positions");

  std::vector<std::uint8_t> out(size);
  put16(out, 0, static_cast<unsigned>(text.size()));
  put16(out, 2, static_cast<unsigned>(entries));
  put16(out, 4, static_cast<unsigned>(text.size()));
  std::copy(text.begin(), text.end(), out.begin() + Image::kHeaderSize);
  for (std::size_t k = 0; k < entries; ++k)
    put16(out, Image::kHeaderSize + text.size() + 2 * k, static_cast<unsigned>(starts[k]));
  check_image(out);
  return out;
}

std::string_view invariant_name(ImageInvariant invariant) {
  switch (invariant) {
    case ImageInvariant::kHeader:
      return "header of 6 bytes";
    case ImageInvariant::kEntryCount:
      return "entry count of 2 or more";
    case ImageInvariant::kSize:
      return "size of 6 + text length + 2 x entry count";
    case ImageInvariant::kTablePosition:
      return "line table right after the text";
    case ImageInvariant::kFirstEntry:
      return "entry 0 at the text's first byte";
    case ImageInvariant::kEndSentinel:
      return "end sentinel at the end of the text";
    case ImageInvariant::kEntriesInText:
      return "entries within the text";
    case ImageInvariant::kEntriesIncrease:
      return "entries increasing by a CR LF at least";
    case ImageInvariant::kLineEndsInCrLf:
      return "line ends in CR LF";
    case ImageInvariant::kNoLineBreakInside:
      return "no CR or LF inside a line";
  }
  return "unknown invariant";
}

std::optional<ImageInvariant> broken_invariant(std::span<const std::uint8_t> bytes) {
  if (bytes.size() < Image::kHeaderSize) return ImageInvariant::kHeader;
  const Image image(bytes);
  const std::size_t length = image.text_length();
  const int entries = image.entry_count();
  if (entries < 2) return ImageInvariant::kEntryCount;
  if (bytes.size() != Image::kHeaderSize + length + 2 * static_cast<std::size_t>(entries))
    return ImageInvariant::kSize;
  if (image.line_table_position() != length) return ImageInvariant::kTablePosition;
  if (image.line_start(0) != 0) return ImageInvariant::kFirstEntry;
  if (image.line_start(entries - 1) != length) return ImageInvariant::kEndSentinel;
  const auto text = image.text();
  for (int i = 0; i + 1 < entries; ++i) {
    const std::size_t start = image.line_start(i);
    const std::size_t next = image.line_start(i + 1);
    if (next > length) return ImageInvariant::kEntriesInText;
    if (next < start + 2) return ImageInvariant::kEntriesIncrease;
    if (text[next - 2] != '\r' || text[next - 1] != '\n') return ImageInvariant::kLineEndsInCrLf;
    for (std::size_t p = start; p + 2 < next; ++p)
      if (text[p] == '\r' || text[p] == '\n') return ImageInvariant::kNoLineBreakInside;
  }
  return std::nullopt;
}

void check_image(std::span<const std::uint8_t> bytes) {
  if (const auto broken = broken_invariant(bytes)) {
    throw BuildError(0, 0, "image breaks its invariant: " + std::string(invariant_name(*broken)));
  }
}

}  // namespace document
