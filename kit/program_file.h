// Writing a built program or an exported page: all of it or nothing, never a half-written file.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <span>
#include <string>

namespace kit {

// Writes the bytes to a private file beside `path`, gives it `mode` less the umask and
// renames it onto `path`. Only a regular file at `path` is replaced: a device, FIFO, socket
// or directory there (or a link to one) is refused. Returns the reason on failure, when
// nothing is left behind and nothing touched; empty on success.
std::string write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes,
                             mode_t mode);

// As write_whole_file, executable (0777 less the umask).
std::string write_program(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kit
