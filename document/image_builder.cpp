// The image builder: lays out header, text and line table in the 16-bit or the wide layout (and
// the wide one's search index), and checks every invariant of both.
#include "document/image_builder.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "document/image.h"
#include "document/search_index.h"

namespace document {
namespace {

// Turns CR LF text into a binary image and checks the result before handing it out. Both build
// functions first derive the line starts, which also rejects malformed text, then measure text and
// table against the layout's limits, write the bytes and check them. The check reads the finished
// bytes back through the image view and reports the first broken rule, so it works on bytes from
// any source. Calls share no state, and failures leave as BuildError.
void put16(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  out[at] = static_cast<std::uint8_t>(value & 0xFF);
  out[at + 1] = static_cast<std::uint8_t>(value >> 8 & 0xFF);
}

void put32(std::vector<std::uint8_t>& out, std::size_t at, std::size_t value) {
  put16(out, at, value & 0xFFFF);
  put16(out, at + 2, value >> 16 & 0xFFFF);
}

// Text length, line-table position and every entry are 16-bit; the entry count is read
// signed and must stay positive.
bool fits_16bit(std::size_t text_bytes, std::size_t entries) {
  // Text and table share one budget, since a table entry costs two bytes: 65,000 bytes with 200
  // entries make 65,400 and fit, with 300 entries they make 65,600 and do not.
  return text_bytes + k16BitEntrySize * entries <= kMax16BitTextAndTable && entries <= 0x7FFF;
}

std::size_t occurrences(std::span<const std::uint8_t> text, std::uint8_t byte) {
  std::size_t count = 0;
  const std::uint8_t* const end = text.data() + text.size();
  const std::uint8_t* at = text.data();
  while ((at = static_cast<const std::uint8_t*>(
              std::memchr(at, byte, static_cast<std::size_t>(end - at)))) != nullptr) {
    ++count;
    ++at;
  }
  return count;
}

bool fits_wide(std::size_t text_bytes, std::size_t entries) {
  return text_bytes <= kMaxWideText && entries <= static_cast<std::size_t>(kMaxLines) + 1;
}

std::vector<std::uint8_t> lay_out(std::span<const std::uint8_t> text,
                                  const std::vector<std::size_t>& starts, Layout layout) {
  const bool wide = layout == Layout::kWide;
  const std::size_t header = wide ? kWideHeaderSize : k16BitHeaderSize;
  const std::size_t entry = wide ? kWideEntrySize : k16BitEntrySize;
  std::vector<std::uint8_t> out(header + text.size() + entry * starts.size());
  auto put = wide ? put32 : put16;
  if (wide) {
    put16(out, 0, 0);
    put16(out, 2, starts.size());
    put32(out, 4, text.size());
    put32(out, 8, text.size());
  } else {
    put16(out, 0, text.size());
    put16(out, 2, starts.size());
    put16(out, 4, text.size());
  }
  std::copy(text.begin(), text.end(), out.begin() + static_cast<std::ptrdiff_t>(header));
  for (std::size_t k = 0; k < starts.size(); ++k)
    put(out, header + text.size() + entry * k, starts[k]);
  if (wide) {
    const auto index = build_search_index(text, starts);
    out.insert(out.end(), index.begin(), index.end());
  }
  return out;
}

}  // namespace

namespace {

// The line starts of a CR LF text; throws BuildError where it breaks the line rules.
std::vector<std::size_t> line_starts(std::span<const std::uint8_t> text) {
  // Entry 0 is there from the start and each CR LF adds the position after it, so the last entry
  // ends up as the end sentinel: "A" CR LF "B" CR LF gives 0, 3, 6.
  std::vector<std::size_t> starts{0};
  int line = 1;
  int column = 1;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t b = text[i];
    if (b == '\r') {
      if (i + 1 >= text.size() || text[i + 1] != '\n')
        throw BuildError(line, column, "CR not followed by LF");
      // Steps over the LF, so the LF branch below sees only those without a CR before them.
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
  // Needs its own test: with no text the starts hold just 0, which equals the size and would pass
  // the next one.
  if (text.empty()) throw BuildError(1, 1, "empty text");
  if (starts.back() != text.size()) throw BuildError(line, column, "last line has no CR LF");
  return starts;
}

std::vector<std::uint8_t> checked(std::vector<std::uint8_t> image) {
  check_image(image);
  return image;
}

// Throws the error that names why the wide layout cannot hold the text.
void refuse_wide(std::size_t text_bytes, std::size_t entries) {
  const int last_line = static_cast<int>(entries - 1);
  if (entries > static_cast<std::size_t>(kMaxLines) + 1)
    throw BuildError(kMaxLines + 1, 1,
                     "more lines than the " + std::to_string(kMaxLines) + " an image holds");
  if (text_bytes > kMaxWideText)
    throw BuildError(
        last_line, 1,
        "text larger than the " + std::to_string(kMaxWideText) + " bytes a wide image holds");
}

}  // namespace

std::vector<std::uint8_t> build_image(std::span<const std::uint8_t> text, Layouts layouts) {
  const auto starts = line_starts(text);
  if (fits_16bit(text.size(), starts.size())) return checked(lay_out(text, starts, Layout::k16Bit));
  if (layouts == Layouts::k16BitOnly)
    throw BuildError(static_cast<int>(starts.size() - 1), 1, "text too large for 16-bit positions");
  refuse_wide(text.size(), starts.size());
  return checked(lay_out(text, starts, Layout::kWide));
}

std::vector<std::uint8_t> build_image_as(std::span<const std::uint8_t> text, Layout layout) {
  const auto starts = line_starts(text);
  if (layout == Layout::k16Bit && !fits_16bit(text.size(), starts.size()))
    throw BuildError(static_cast<int>(starts.size() - 1), 1, "text too large for 16-bit positions");
  if (layout == Layout::kWide) refuse_wide(text.size(), starts.size());
  return checked(lay_out(text, starts, layout));
}

std::string_view invariant_name(ImageInvariant invariant) {
  switch (invariant) {
    case ImageInvariant::kHeader:
      return "header of 6 bytes, or 12 in a wide image";
    case ImageInvariant::kEntryCount:
      return "entry count of 2 or more";
    case ImageInvariant::kLimits:
      return "within the layout's limits";
    case ImageInvariant::kSize:
      return "size of header + text length + line table";
    case ImageInvariant::kSearchIndex:
      return "search index fits its image";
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
  const Image image(bytes);
  const bool wide = image.layout() == Layout::kWide;
  if (bytes.size() < image.header_size()) return ImageInvariant::kHeader;
  const std::size_t length = image.text_length();
  const int entries = image.entry_count();
  if (entries < 2) return ImageInvariant::kEntryCount;
  const auto table_entries = static_cast<std::size_t>(entries);
  if (wide ? !fits_wide(length, table_entries) : !fits_16bit(length, table_entries))
    return ImageInvariant::kLimits;
  const std::size_t entry = wide ? kWideEntrySize : k16BitEntrySize;
  const std::size_t table_end = image.header_size() + length + entry * table_entries;
  if (bytes.size() < table_end || (!wide && bytes.size() != table_end))
    return ImageInvariant::kSize;
  if (bytes.size() > table_end && image.search_index().empty()) return ImageInvariant::kSearchIndex;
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
  }
  // Every line ends in its own CR LF, so any further CR or LF lies inside a line. Counted
  // over the whole text, hop by hop with memchr: a viewer's start-up pays this on 4 MiB too.
  const auto lines = static_cast<std::size_t>(entries - 1);
  if (occurrences(text, '\r') != lines || occurrences(text, '\n') != lines)
    return ImageInvariant::kNoLineBreakInside;
  return std::nullopt;
}

void check_image(std::span<const std::uint8_t> bytes) {
  if (const auto broken = broken_invariant(bytes)) {
    // A bad image has no place in a text to point at, hence line and column 0.
    throw BuildError(0, 0, "image breaks its invariant: " + std::string(invariant_name(*broken)));
  }
}

}  // namespace document
