// The file and device service the print command writes through.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace console {

class FileService {
 public:
  using Handle = int;
  virtual ~FileService() = default;
  // Creates or empties the named file, or opens the named device, for writing.
  virtual std::optional<Handle> create(const std::string& name) = 0;
  // Opens an existing file or device for reading and writing, not emptied.
  virtual std::optional<Handle> open(const std::string& name) = 0;
  virtual void write(Handle handle, std::span<const std::uint8_t> bytes) = 0;
  virtual void close(Handle handle) = 0;
};

}  // namespace console
