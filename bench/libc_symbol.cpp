// The C library's symbol: dladdr gives the file and load address here, the maps give them there.
#include "bench/libc_symbol.h"

#include <dlfcn.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace bench {
namespace {

// The lowest address at which `library` is mapped in `pid`: where its first segment, with
// the ELF header, was loaded.
std::optional<std::uint64_t> load_address(pid_t pid, const std::filesystem::path& library) {
  std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
  std::string line;
  std::optional<std::uint64_t> lowest;
  while (std::getline(maps, line)) {
    // start-end perms offset dev inode path
    std::istringstream fields(line);
    std::string range, perms, offset, dev, inode, path;
    if (!(fields >> range >> perms >> offset >> dev >> inode >> path) || path.front() != '/')
      continue;
    std::error_code error;
    if (!std::filesystem::equivalent(path, library, error)) continue;
    const std::uint64_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
    if (!lowest || start < *lowest) lowest = start;
  }
  return lowest;
}

}  // namespace

std::optional<std::uint64_t> libc_function_in(pid_t pid, const std::string& name) {
  void* const libc = dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
  if (libc == nullptr) return std::nullopt;
  void* const here = dlsym(libc, name.c_str());
  Dl_info info{};
  const bool found = here != nullptr && dladdr(here, &info) != 0 && info.dli_fname != nullptr;
  dlclose(libc);
  if (!found) return std::nullopt;
  const auto base_here = load_address(getpid(), info.dli_fname);
  const auto base_there = load_address(pid, info.dli_fname);
  if (!base_here || !base_there) return std::nullopt;
  return *base_there + (reinterpret_cast<std::uint64_t>(here) - *base_here);
}

}  // namespace bench
