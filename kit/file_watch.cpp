// The file watch: inotify on the file's folder, its events read and matched by the file's name.
#include "kit/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace kit {

FileWatch::FileWatch(const std::string& path)
    : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
      name_(std::filesystem::path(path).filename().string()) {
  if (fd_ < 0) throw std::system_error(errno, std::generic_category(), "inotify");
  const auto folder = std::filesystem::path(path).parent_path();
  const std::string watched = folder.empty() ? "." : folder.string();
  // A file saved is one written and closed, or one renamed into place. Its removal or a
  // rename away is left alone: editors do both on their way to saving, and the new file's
  // own event follows.
  if (inotify_add_watch(fd_, watched.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
    const int error = errno;
    close(fd_);
    throw std::system_error(error, std::generic_category(), "cannot watch " + watched);
  }
}

FileWatch::~FileWatch() { close(fd_); }

bool FileWatch::changed() {
  bool ours = false;
  alignas(inotify_event) std::array<char, 8192> buffer;
  for (;;) {
    const ssize_t n = read(fd_, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return ours;  // EAGAIN: everything is taken
    for (ssize_t at = 0; at < n;) {
      inotify_event event;
      std::memcpy(&event, buffer.data() + at, sizeof event);
      const char* name = buffer.data() + at + sizeof event;
      if ((event.len > 0 && name_ == name) || (event.mask & IN_Q_OVERFLOW)) ours = true;
      at += static_cast<ssize_t>(sizeof event + event.len);
    }
  }
}

}  // namespace kit
