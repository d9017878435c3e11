// The file and device service on a POSIX system: files, printer names and NUL.
#pragma once

#include <functional>
#include <map>
#include <memory>

#include "console/file_service.h"

namespace devices {

// Plain names are files in the current folder; "LPT1".."LPT3" and "PRN" (any case,
// optional trailing colon) are printers; "NUL" discards. Nothing here blocks forever.
//
// A printer is its port device (/dev/lp0../dev/lp2) when that opens, else the print
// spooler (lp, else lpr, on PATH) fed on its standard input. Text for the spooler is
// held until close and handed over as one job, so an abandoned print never leaves a
// partial job queued; the spooler gets a few seconds to take it and is then killed.
class DeviceFileService : public console::FileService {
 public:
  // Called after a handle that turned out to be a terminal is closed: the screen
  // there is no longer what the console believes it shows.
  explicit DeviceFileService(std::function<void()> on_terminal_written = {});
  ~DeviceFileService() override;
  DeviceFileService(const DeviceFileService&) = delete;
  DeviceFileService& operator=(const DeviceFileService&) = delete;

  std::optional<Handle> create(const std::string& name) override;
  std::optional<Handle> open(const std::string& name) override;
  void write(Handle handle, std::span<const std::uint8_t> bytes) override;
  void close(Handle handle) override;

  struct Target;  // what a handle writes to: a file descriptor, a spooler, nothing

 private:
  Handle add(std::unique_ptr<Target> target);

  std::function<void()> on_terminal_written_;
  std::map<Handle, std::unique_ptr<Target>> targets_;
};

}  // namespace devices
