// The file and device service on a POSIX system: files, printer names and NUL.
#pragma once

#include <functional>
#include <map>

#include "console/file_service.h"

namespace console {

// Plain names are files in the current folder; "LPT1".."LPT3" and "PRN" (any case,
// optional trailing colon) are printers; "NUL" discards. Nothing here blocks forever.
class DeviceFileService : public FileService {
 public:
  // Called after a handle that turned out to be a terminal is closed: the screen
  // there is no longer what the console believes it shows.
  explicit DeviceFileService(std::function<void()> on_terminal_written = {});
  ~DeviceFileService() override;

  std::optional<Handle> create(const std::string& name) override;
  std::optional<Handle> open(const std::string& name) override;
  void write(Handle handle, std::span<const std::uint8_t> bytes) override;
  void close(Handle handle) override;

 private:
  struct Target;  // what a handle writes to: a file descriptor, a spooler, nothing
  std::function<void()> on_terminal_written_;
  std::map<Handle, Target> targets_;  // Target is completed in the .cpp
  Handle next_handle_ = 5;
};

}  // namespace console
