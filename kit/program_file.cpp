// The program file: a temporary file in the target's folder, written whole, then renamed.
#include "kit/program_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kit {
namespace {

mode_t executable_mode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0777 & ~mask;
}

}  // namespace

std::string write_program(const std::string& path, std::span<const std::uint8_t> bytes) {
  // The temporary sits in the same folder, so the rename cannot cross file systems.
  const auto folder = std::filesystem::path(path).parent_path();
  std::string temp = ((folder.empty() ? "." : folder) / ".pagekit.XXXXXX").string();
  const int fd = mkstemp(temp.data());
  if (fd < 0) return std::strerror(errno);
  const auto fail = [&](int error) {
    close(fd);
    unlink(temp.c_str());
    return std::string(std::strerror(error));
  };
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    done += static_cast<std::size_t>(n);
  }
  if (fchmod(fd, executable_mode()) != 0 || fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return std::strerror(error);
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return std::strerror(error);
  }
  return {};
}

}  // namespace kit
