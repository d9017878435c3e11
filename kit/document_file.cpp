// Reading a document text: the whole file or standard input, stopped at the size no image takes.
#include "kit/document_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/command_line.h"
#include "document/image_limits.h"

namespace kit {
namespace {

// No document larger than this fits an image (its text at most document::kMaxWideText bytes,
// each character at most four bytes of UTF-8), so reading stops there rather than filling
// memory from a device that never ends.
constexpr std::size_t kMaxFileBytes = 4 * document::kMaxWideText;

}  // namespace

std::optional<std::string> read_document(std::string_view file, std::FILE* err) {
  const bool standard_input = file == "-";
  const int fd =
      standard_input ? STDIN_FILENO : open(std::string(file).c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  int error = fd < 0 ? errno : 0;
  for (char buffer[65536]; error == 0;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileBytes) break;
  }
  if (fd >= 0 && !standard_input) close(fd);
  if (error != 0) {
    std::fprintf(err, "%s: error: cannot read: %s\n", cli::printable(file).c_str(),
                 std::strerror(error));
    return std::nullopt;
  }
  if (text.size() > kMaxFileBytes) {
    std::fprintf(err,
                 "%s: error: the file is over %zu bytes; no document that large fits the image\n",
                 cli::printable(file).c_str(), kMaxFileBytes);
    return std::nullopt;
  }
  return text;
}

}  // namespace kit
