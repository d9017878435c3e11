// The file and device service on a POSIX system: files, printer names and NUL.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "console/cp437.h"
#include "console/file_service.h"
#include "devices/print_name.h"
#include "devices/write_cancel.h"

namespace devices {

struct ServiceOptions {
  // The title of every print job: the program's name.
  std::string job_title{};
  // Called after a handle that turned out to be a terminal is closed: the screen
  // there is no longer what the console believes it shows.
  std::function<void()> on_terminal_written{};
  // What a terminal that is printed to gets: the text's glyphs, never its raw bytes,
  // whose control codes the terminal would obey.
  std::function<std::string(std::span<const std::uint8_t>)> shown_on_terminal = console::to_utf8;
  // Lets Esc give up a write that waits; none: only the stall limit ends the wait.
  WriteCancel* cancel = nullptr;
  // A write that gets no byte through for this long is given up.
  std::chrono::milliseconds stall_limit{5000};
  // The print queue of LPT1, LPT2 and LPT3 (the environment's LPTn); empty: none named.
  std::array<std::string, 3> printer_queues{};
  // Where the printer ports lp0, lp1 and lp2 (LPT1..LPT3) are.
  std::filesystem::path port_directory = "/dev";
  // How the locale writes file names.
  NameEncoding names = NameEncoding::kUtf8;
};

// Names are read as resolve_print_name reads them: plain names are files in the current
// folder, in the locale's encoding; "LPT1".."LPT3" and "PRN" are printers; "NUL" discards.
// Nothing here blocks for long: a write that stalls ends at Esc or at the stall limit.
//
// LPTn prints to the spooler queue the options name for it (PRN is LPT1); without one,
// to the port device lp0..lp2 of the port directory when that opens, else to the
// spooler's default destination. Files and ports get the stored bytes, a terminal its
// glyphs; the spooler gets the text as UTF-8 at close, as one job, so an abandoned print never
// leaves a partial job queued, and runs to its end on its own.
class DeviceFileService : public console::FileService {
 public:
  explicit DeviceFileService(ServiceOptions options = {});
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
  std::unique_ptr<Target> printer_target(int number) const;
  std::unique_ptr<Target> device_target(const PrintName& name) const;

  ServiceOptions options_;
  std::map<Handle, std::unique_ptr<Target>> targets_;
};

}  // namespace devices
