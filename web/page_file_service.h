// The file service of a web page: printers open the print dialog, other names download.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "console/file_service.h"
#include "devices/print_name.h"
#include "web/page.h"

namespace web {

// Names are read as on a terminal (devices::resolve_print_name): LPT1 … LPT3 and PRN open
// the browser's print dialog with the text, NUL discards it, and any other name offers the
// text as a download under that name. The text is sent when its handle closes, as UTF-8
// with its CR LF line ends, so an unfinished print sends nothing.
class PageFileService : public console::FileService {
 public:
  explicit PageFileService(Page& page) : page_(page) {}

  std::optional<Handle> create(const std::string& name) override;
  // A page has no files to reopen: the same as create.
  std::optional<Handle> open(const std::string& name) override;
  void write(Handle handle, std::span<const std::uint8_t> bytes) override;
  void close(Handle handle) override;

 private:
  struct Target {
    devices::PrintName name;
    std::vector<std::uint8_t> text;
  };

  Page& page_;
  std::map<Handle, Target> targets_;
  Handle next_ = 1;
};

}  // namespace web
