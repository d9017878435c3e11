// The file and device service on a POSIX system: files, printer ports, the print spooler, NUL.
#include "devices/device_file_service.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <variant>

#include "devices/descriptor_write.h"
#include "devices/spool_job.h"

namespace devices {
namespace {

// Handles are small numbers after the five standard ones.
constexpr console::FileService::Handle kFirstHandle = 5;

struct Descriptor {
  int fd;
  bool terminal;
  bool given_up = false;  // a write was abandoned: the rest of the text is not sent
};
struct Spooler {
  SpoolJob job;
};
struct Discard {};

// Opens without waiting: a FIFO without a reader fails with ENXIO instead of blocking.
// The descriptor stays non-blocking, so a write that stalls comes back to the write
// loop, which waits beside the keyboard.
std::optional<int> open_descriptor(const std::filesystem::path& name, int flags) {
  int fd;
  do {
    fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return std::nullopt;
  return fd;
}

}  // namespace

struct DeviceFileService::Target {
  // A constructor of its own: clang 14 cannot make_unique an aggregate.
  explicit Target(std::variant<Descriptor, Spooler, Discard> target) : to(std::move(target)) {}
  std::variant<Descriptor, Spooler, Discard> to;
};

namespace {

using Target = DeviceFileService::Target;

// No target when the name cannot be written.
std::unique_ptr<Target> descriptor_target(std::optional<int> fd) {
  if (!fd) return nullptr;
  const bool terminal = ::isatty(*fd) == 1;
  return std::make_unique<Target>(Descriptor{*fd, terminal});
}

std::unique_ptr<Target> spooler_target(const std::string& title, const std::string& queue) {
  std::optional<SpoolJob> job = SpoolJob::start(title, queue);
  if (!job) return nullptr;
  return std::make_unique<Target>(Spooler{std::move(*job)});
}

}  // namespace

DeviceFileService::DeviceFileService(ServiceOptions options) : options_(std::move(options)) {}

// Anything still open is closed quietly: no job is spooled and no callback runs while
// the service goes away.
DeviceFileService::~DeviceFileService() {
  for (const auto& [handle, target] : targets_) {
    if (const auto* d = std::get_if<Descriptor>(&target->to)) ::close(d->fd);
  }
}

console::FileService::Handle DeviceFileService::add(std::unique_ptr<Target> target) {
  Handle handle = kFirstHandle;
  while (targets_.contains(handle)) ++handle;
  targets_.emplace(handle, std::move(target));
  return handle;
}

// The queue the user named for this printer, else its port, else the default queue.
std::unique_ptr<Target> DeviceFileService::printer_target(int number) const {
  const std::string& queue = options_.printer_queues.at(static_cast<std::size_t>(number - 1));
  if (!queue.empty()) return spooler_target(options_.job_title, queue);
  const std::filesystem::path port = options_.port_directory / ("lp" + std::to_string(number - 1));
  if (auto target = descriptor_target(open_descriptor(port, O_WRONLY))) return target;
  return spooler_target(options_.job_title, "");
}

// A device opens the same for create and open: a printer is never a file to reopen.
std::unique_ptr<Target> DeviceFileService::device_target(const PrintName& name) const {
  if (name.kind == PrintName::Kind::kDiscard) return std::make_unique<Target>(Discard{});
  return printer_target(name.printer);
}

std::optional<console::FileService::Handle> DeviceFileService::create(const std::string& typed) {
  const PrintName name = resolve_print_name(typed, options_.names);
  std::unique_ptr<Target> target =
      name.kind != PrintName::Kind::kFile
          ? device_target(name)
          : descriptor_target(open_descriptor(name.path, O_WRONLY | O_CREAT | O_TRUNC));
  if (!target) return std::nullopt;
  return add(std::move(target));
}

std::optional<console::FileService::Handle> DeviceFileService::open(const std::string& typed) {
  const PrintName name = resolve_print_name(typed, options_.names);
  std::unique_ptr<Target> target;
  if (name.kind != PrintName::Kind::kFile) {
    target = device_target(name);
  } else {
    std::optional<int> fd = open_descriptor(name.path, O_RDWR);
    struct stat st;
    if (fd && ::fstat(*fd, &st) == 0 && S_ISFIFO(st.st_mode)) {
      // Opened for reading too, a FIFO would have its reader in us and swallow the
      // text; write-only, it fails as in create when nobody else reads it.
      ::close(*fd);
      fd = open_descriptor(name.path, O_WRONLY);
    }
    target = descriptor_target(fd);
  }
  if (!target) return std::nullopt;
  return add(std::move(target));
}

void DeviceFileService::write(Handle handle, std::span<const std::uint8_t> bytes) {
  const auto found = targets_.find(handle);
  if (found == targets_.end()) return;
  Target& target = *found->second;
  if (auto* d = std::get_if<Descriptor>(&target.to)) {
    if (d->given_up) return;
    const Patience patience{options_.stall_limit, options_.cancel};
    if (d->terminal) {
      const std::string shown = options_.shown_on_terminal(bytes);
      const auto* const data = reinterpret_cast<const std::uint8_t*>(shown.data());
      d->given_up =
          write_through(d->fd, std::span(data, shown.size()), patience) == WriteEnd::kAbandoned;
    } else {
      d->given_up = write_through(d->fd, bytes, patience) == WriteEnd::kAbandoned;
    }
  } else if (auto* s = std::get_if<Spooler>(&target.to)) {
    s->job.add(bytes);
  }
}

void DeviceFileService::close(Handle handle) {
  const auto found = targets_.find(handle);
  if (found == targets_.end()) return;
  const std::unique_ptr<Target> target = std::move(found->second);
  targets_.erase(found);
  if (const auto* d = std::get_if<Descriptor>(&target->to)) {
    ::close(d->fd);
    if (d->terminal && options_.on_terminal_written) options_.on_terminal_written();
  } else if (auto* s = std::get_if<Spooler>(&target->to)) {
    s->job.submit();
  }
}

}  // namespace devices
