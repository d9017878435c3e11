// Names and ASCII look-alikes of the characters authors bring from other editors that code page 437
// lacks.
#pragma once

#include <string>
#include <string_view>

namespace document {

// The Unicode name of a character that texts pasted from word processors and web pages often
// hold (typographic quotes, dashes, spaces, signs), or empty for any other character.
std::string_view character_name(char32_t c);

// Plain ASCII a reader takes for the character, or empty when there is none: the table's
// look-alike, else the letters left when accents are stripped and compatibility forms
// unfolded (U+0151 'ő' gives "o", U+FB01 'ﬁ' gives "fi").
std::string look_alike(char32_t c);

}  // namespace document
