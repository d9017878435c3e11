// The whole file: a temporary file in the target's folder, written whole, then renamed.
#include "kit/program_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace kit {
namespace {

mode_t less_umask(mode_t mode) {
  const mode_t mask = umask(0);
  umask(mask);
  return mode & ~mask;
}

// What stands at `path` when it is something a program must not replace, named for a message;
// empty when nothing is there or a regular file is. A symbolic link counts as what it names,
// so a link to a device is refused as the device.
std::string not_replaceable(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  const char* kind = S_ISDIR(st.st_mode)    ? "a directory"
                     : S_ISCHR(st.st_mode)  ? "a character device"
                     : S_ISBLK(st.st_mode)  ? "a block device"
                     : S_ISFIFO(st.st_mode) ? "a FIFO"
                     : S_ISSOCK(st.st_mode) ? "a socket"
                                            : "not a file";
  return std::string("it is ") + kind + ", not a regular file; nothing was replaced";
}

}  // namespace

std::string write_program(const std::string& path, std::span<const std::uint8_t> bytes) {
  return write_whole_file(path, bytes, 0777);
}

std::string write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes,
                             mode_t mode) {
  // The temporary sits in the same folder, so the rename cannot cross file systems.
  if (auto refused = not_replaceable(path); !refused.empty()) return refused;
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
  if (fchmod(fd, less_umask(mode)) != 0 || fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return std::strerror(error);
  }
  // Looked at again just before the rename, so a device or FIFO put there while the program
  // was written is not replaced either.
  if (auto refused = not_replaceable(path); !refused.empty()) {
    unlink(temp.c_str());
    return refused;
  }
  if (rename(temp.c_str(), path.c_str()) != 0) {
    const int error = errno;
    unlink(temp.c_str());
    return std::strerror(error);
  }
  return {};
}

}  // namespace kit
