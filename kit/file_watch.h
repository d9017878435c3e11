// A watch on one file through inotify: readable when the file may have changed, however an editor
// saves it.
#pragma once

#include <string>

namespace kit {

// Watches the folder that holds `path`, since editors often save by writing a new file and
// renaming it over the old one, which a watch on the file itself would lose.
class FileWatch {
 public:
  // Throws std::system_error when the system gives no watch.
  explicit FileWatch(const std::string& path);
  ~FileWatch();
  FileWatch(const FileWatch&) = delete;
  FileWatch& operator=(const FileWatch&) = delete;

  // Readable when events wait; never blocks a reader.
  int fd() const { return fd_; }
  // Takes every waiting event; true when one was about the file: written and closed, or
  // renamed into place (or when events were lost).
  bool changed();

 private:
  int fd_ = -1;
  std::string name_;  // the file's name in its folder
};

}  // namespace kit
