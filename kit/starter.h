// The starter document `pagekit new` writes: a menu, three sections F1 to F3 reach, and the markup
// at work.
#pragma once

#include <string_view>

namespace kit {

// A document that passes the check without a finding: a menu as its first screen and three
// sections that F1 to F3 reach, showing a colour code, a label marker and an escaped tilde.
std::string_view starter_document();

}  // namespace kit
