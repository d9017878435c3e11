// Turns a UTF-8 text with LF line ends into code page 437 bytes with CR LF.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

namespace document {

// Maps one Unicode character to its code page 437 byte, or nothing.
using CharMapper = std::function<std::optional<std::uint8_t>(char32_t)>;

// Throws BuildError (line and column of the character, from 1) on malformed UTF-8,
// a character the mapper refuses, a CR, or a last line without its LF.
std::vector<std::uint8_t> convert_text(std::string_view utf8, const CharMapper& to_cp437);

}  // namespace document
