// The page's file service: the print dialog, downloads and the discard device.
#include "web/page_file_service.h"

#include "console/cp437.h"

namespace web {

// Collects what is written under a handle in memory and hands it to the page only on close,
// converted to UTF-8. The name is resolved at creation and decides whether the text goes to the
// print dialog, becomes a download or is dropped.
std::optional<console::FileService::Handle> PageFileService::create(const std::string& name) {
  devices::PrintName resolved = devices::resolve_print_name(name, devices::NameEncoding::kUtf8);
  // A blank name names no file to download.
  if (resolved.kind == devices::PrintName::Kind::kFile && resolved.path.empty())
    return std::nullopt;
  const Handle handle = next_++;
  targets_.emplace(handle, Target{std::move(resolved), {}});
  return handle;
}

std::optional<console::FileService::Handle> PageFileService::open(const std::string& name) {
  // Nothing exists to be opened, so this starts another empty target; a name that create refuses
  // fails here too.
  return create(name);
}

void PageFileService::write(Handle handle, std::span<const std::uint8_t> bytes) {
  const auto found = targets_.find(handle);
  if (found == targets_.end()) return;
  found->second.text.insert(found->second.text.end(), bytes.begin(), bytes.end());
}

void PageFileService::close(Handle handle) {
  const auto found = targets_.find(handle);
  if (found == targets_.end()) return;
  // The target leaves the map before the page is called, so closing the same handle again finds
  // nothing and cannot print or download twice.
  const Target target = std::move(found->second);
  targets_.erase(found);
  switch (target.name.kind) {
    case devices::PrintName::Kind::kPrinter:
      page_.print_text(console::to_utf8(target.text));
      break;
    case devices::PrintName::Kind::kFile:
      page_.download(target.name.path, console::to_utf8(target.text));
      break;
    case devices::PrintName::Kind::kDiscard:
      break;
  }
}

}  // namespace web
