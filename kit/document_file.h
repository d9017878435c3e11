// Reading a document text for the kit's verbs: a file or standard input, within the size any image
// takes.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace kit {

// The file's bytes ("-" is standard input), or nothing with the system's reason printed on
// `err` as "FILE: error: ...".
std::optional<std::string> read_document(std::string_view file, std::FILE* err);

}  // namespace kit
