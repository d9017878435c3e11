// The markup scanner: the tilde's rules for colour codes, label markers and escaped tildes.
#include "document/markup_scanner.h"

namespace document {
namespace {

constexpr std::uint8_t kTilde = '~';

std::uint8_t byte_at(std::span<const std::uint8_t> text, std::size_t at) {
  return at < text.size() ? text[at] : '\r';
}

// The value of a hexadecimal digit, upper or lower case.
std::optional<int> hex_digit_value(std::uint8_t b) {
  if (b >= '0' && b <= '9') return b - '0';
  if (b >= 'A' && b <= 'F') return b - 'A' + 10;
  if (b >= 'a' && b <= 'f') return b - 'a' + 10;
  return std::nullopt;
}

}  // namespace

std::optional<std::uint8_t> colour_code_at(std::span<const std::uint8_t> text, std::size_t at) {
  const auto high = hex_digit_value(byte_at(text, at));
  const auto low = hex_digit_value(byte_at(text, at + 1));
  if (!high || !low) return std::nullopt;
  return static_cast<std::uint8_t>(*high * 16 + *low);
}

MarkupStep scan_tilde(std::span<const std::uint8_t> text, std::size_t at, std::uint8_t attribute) {
  const std::uint8_t next = byte_at(text, at + 1);
  if (next == kTilde) {
    return {MarkupKind::kCell, kTilde, attribute, CellSource::kEscapedTilde, at + 2};
  }
  if (next == '#') {
    // The label byte is taken whatever it is, even the CR that ends the line.
    return {MarkupKind::kLabelMarker, byte_at(text, at + 2), attribute, CellSource::kPlain, at + 3};
  }
  if (hex_digit_value(next)) {
    if (const auto colour = colour_code_at(text, at + 1)) {
      return {MarkupKind::kColourCode, 0, *colour, CellSource::kPlain, at + 3};
    }
    return {MarkupKind::kDroppedTilde, kTilde, attribute, CellSource::kPlain, at + 1};
  }
  return {MarkupKind::kCell, kTilde, attribute, CellSource::kLoneTilde, at + 1};
}

std::string shown_cells(std::span<const std::uint8_t> text, std::size_t at) {
  std::string cells;
  for (auto step = scan_markup(text, at, 0); step.kind != MarkupKind::kLineEnd;
       step = scan_markup(text, step.next, step.attribute)) {
    if (step.kind == MarkupKind::kCell) cells += static_cast<char>(step.glyph);
  }
  return cells;
}

}  // namespace document
