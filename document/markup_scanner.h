// The markup scanner: steps through a line of document text and yields each cell it shows, each
// colour code, each label marker and the line's end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace document {

// What one step of the scanner met.
enum class MarkupKind : std::uint8_t {
  kCell,          // a shown cell: `glyph` in `attribute`
  kColourCode,    // "~" and two hexadecimal digits: `attribute` is the new attribute
  kLabelMarker,   // "~#" and its label byte `glyph`; shows nothing
  kDroppedTilde,  // "~" before a lone hexadecimal digit vanishes; the digit shows next
  kLineEnd,       // CR or LF: the line is over
};

// How a shown cell came about, for those who report on markup.
enum class CellSource : std::uint8_t {
  kPlain,         // an ordinary byte
  kEscapedTilde,  // "~~" shows one tilde
  kLoneTilde,     // "~" that starts no markup shows as itself
};

struct MarkupStep {
  MarkupKind kind;
  std::uint8_t glyph = 0;      // the cell's byte, or the marker's label byte
  std::uint8_t attribute = 0;  // the current attribute after this step
  CellSource source = CellSource::kPlain;
  std::size_t next = 0;  // where the following step starts
};

// The attribute a colour code's two digits at `at` give, or nothing when they are not both
// hexadecimal digits. Bytes past the text read as CR.
std::optional<std::uint8_t> colour_code_at(std::span<const std::uint8_t> text, std::size_t at);

// The step from a tilde at `at`: its markup, or the tilde as a cell.
MarkupStep scan_tilde(std::span<const std::uint8_t> text, std::size_t at, std::uint8_t attribute);

// One step from `at` in `text` with `attribute` current. Pure: the caller carries the
// returned attribute and position into the next step. Bytes past the text read as CR, so a
// scan never leaves it; a marker cut by the line's end takes the CR as its label byte and
// the following step ends the line. Inline for the plain bytes that most steps meet: the
// viewer takes a step for every cell it draws.
inline MarkupStep scan_markup(std::span<const std::uint8_t> text, std::size_t at,
                              std::uint8_t attribute) {
  const std::uint8_t b = at < text.size() ? text[at] : '\r';
  if (b == '\r' || b == '\n') return {MarkupKind::kLineEnd, b, attribute, CellSource::kPlain, at};
  if (b != '~') return {MarkupKind::kCell, b, attribute, CellSource::kPlain, at + 1};
  return scan_tilde(text, at, attribute);
}

// The bytes of every cell a line shows from `at` to its end, with no screen edge.
std::string shown_cells(std::span<const std::uint8_t> text, std::size_t at);

}  // namespace document
