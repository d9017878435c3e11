// Filling the web stub: base64 of the image, the escaped title, one pass over the slots.
#include "web/page_template.h"

#include <array>

#include "publish/html_escape.h"

namespace web {
namespace {

std::string html_escaped(std::string_view text) {
  std::string out;
  publish::append_html_escaped(out, text);
  return out;
}

// The search resumes one character after each match, so overlapping occurrences count too;
// page_html only needs to tell exactly one from none or several.
std::size_t count(std::string_view text, std::string_view word) {
  std::size_t n = 0;
  for (auto at = text.find(word); at != std::string_view::npos; at = text.find(word, at + 1)) ++n;
  return n;
}

}  // namespace

std::string base64(std::span<const std::uint8_t> bytes) {
  static constexpr std::string_view kDigits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Each started group of three bytes takes four characters: 4 bytes give (4 + 2) / 3 * 4 = 8.
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    // Bytes past the end count as zero, so the group is 24 bits wide even at the tail.
    for (std::size_t i = 0; i < 3; ++i) group = group << 8 | (i < n ? bytes[at + i] : 0);
    // n bytes fill n + 1 digits and '=' pads the rest: the single byte 0x4D gives group 0x4D0000,
    // digits 19 and 16, so "TQ==".
    for (std::size_t i = 0; i < 4; ++i) out += i <= n ? kDigits[group >> (18 - 6 * i) & 0x3F] : '=';
  }
  return out;
}

std::optional<std::string> page_html(std::string_view stub, std::string_view title,
                                     std::span<const std::uint8_t> image) {
  if (count(stub, kTitleSlot) != 1 || count(stub, kImageSlot) != 1) return std::nullopt;
  // Both slots are found in the stub before anything is put in, so neither text can be
  // taken for the other's slot.
  struct Fill {
    std::size_t at;
    std::size_t length;
    std::string text;
  };
  std::array<Fill, 2> fills = {{{stub.find(kTitleSlot), kTitleSlot.size(), html_escaped(title)},
                                {stub.find(kImageSlot), kImageSlot.size(), base64(image)}}};
  // The copy below runs forward through the stub; with the later slot first, the unsigned fill.at
  // - from would wrap.
  if (fills[0].at > fills[1].at) std::swap(fills[0], fills[1]);
  std::string page;
  std::size_t from = 0;
  for (const Fill& fill : fills) {
    page.append(stub.substr(from, fill.at - from));
    page += fill.text;
    from = fill.at + fill.length;
  }
  page.append(stub.substr(from));
  return page;
}

std::string page_title_for(std::string_view path) {
  if (const auto slash = path.find_last_of('/'); slash != std::string_view::npos)
    path.remove_prefix(slash + 1);
  // Folders are already gone, so a dot in "out.d/catalog" cuts nothing; a leading dot stays, so
  // ".html" remains whole.
  if (const auto dot = path.find_last_of('.'); dot != std::string_view::npos && dot > 0)
    path = path.substr(0, dot);
  return std::string(path);
}

}  // namespace web
