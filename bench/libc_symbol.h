// Where a function of the C library lies in another process.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace bench {

// The entry address of the C library's `name` in process `pid`: its offset from the library's
// load address in this process (dlsym on the library itself, so a sanitizer's interceptor
// of the same name is not taken for it) added to the load address of the same file in the
// other's /proc/PID/maps. Nothing when either process does not have the library mapped.
std::optional<std::uint64_t> libc_function_in(pid_t pid, const std::string& name);

}  // namespace bench
