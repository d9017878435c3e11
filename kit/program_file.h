// Writing a built program: all of it or nothing, never a half-written executable.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kit {

// Writes the bytes to a private file beside `path`, makes it executable (0777 less the
// umask) and renames it onto `path`. Returns the system's reason on failure, when nothing
// is left behind; empty on success.
std::string write_program(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kit
