// The written document: publish's text or ANSI rendering, every byte to the descriptor or
// one line saying why not.
#include "programs/support/piped_output.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "publish/publish.h"

namespace programs {

std::optional<ColourWhen> colour_when(std::string_view word) {
  if (word == "auto") return ColourWhen::kAuto;
  if (word == "always") return ColourWhen::kAlways;
  if (word == "never") return ColourWhen::kNever;
  return std::nullopt;
}

int write_document(int fd, const document::Image& image, bool utf8, bool colour,
                   std::string_view program_name, std::FILE* err) {
  const std::string text = colour ? publish::as_ansi(image, utf8) : publish::as_text(image, utf8);
  // A reader that has gone is seen as EPIPE whatever the parent left SIGPIPE's action at
  // (ignored under some shells and supervisors), so the ending is the same everywhere.
  // The signal stays blocked: the program ends right after this.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  sigprocmask(SIG_BLOCK, &pipe_signal, nullptr);
  std::string_view rest = text;
  while (!rest.empty()) {
    const ssize_t n = ::write(fd, rest.data(), rest.size());
    if (n > 0) {
      rest.remove_prefix(static_cast<std::size_t>(n));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EPIPE) {
      return 0;
    } else {
      const int error = n < 0 ? errno : EIO;
      std::fprintf(err, "%.*s: cannot write the document: %s\n",
                   static_cast<int>(program_name.size()), program_name.data(),
                   std::strerror(error));
      return 1;
    }
  }
  return 0;
}

}  // namespace programs
