// Reading one escape sequence: its kind, parameters, final byte and length.
#include "pty/escape_reader.h"

namespace pty {
namespace {

bool between(char c, int low, int high) {
  const auto b = static_cast<unsigned char>(c);
  return b >= low && b <= high;
}

}  // namespace

// `params` and `whole` are views into `out`, so the caller must keep that buffer alive and
// unchanged while using the result.
std::optional<EscapeSequence> escape_sequence(std::string_view out, std::size_t at) {
  if (at >= out.size() || out[at] != '\x1b') return std::nullopt;
  EscapeSequence s;
  s.csi = at + 1 < out.size() && out[at + 1] == '[';
  // For ESC [ 1 ; 2 P at 0, `from` is 2 and `i` stops at 5, giving params "1;2", final 'P' and
  // length 6.
  const std::size_t from = at + (s.csi ? 2 : 1);
  std::size_t i = from;
  if (s.csi)
    while (i < out.size() && between(out[i], 0x30, 0x3F)) ++i;
  while (i < out.size() && between(out[i], 0x20, 0x2F)) ++i;
  if (i >= out.size() || !between(out[i], s.csi ? 0x40 : 0x30, 0x7E)) return std::nullopt;
  s.params = out.substr(from, i - from);
  s.final = out[i];
  s.length = i + 1 - at;
  s.whole = out.substr(at, s.length);
  return s;
}

}  // namespace pty
