// The page of one document: the web stub with the page's title and the document image put in.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace web {

// Where the stub takes the title (inside <title>) and the image (inside a script element
// of type application/octet-stream); each appears exactly once.
inline constexpr std::string_view kTitleSlot = "%%PAGE_TITLE%%";
inline constexpr std::string_view kImageSlot = "%%DOCUMENT_IMAGE%%";

// The bytes as base64 (RFC 4648, padded).
std::string base64(std::span<const std::uint8_t> bytes);

// The stub with the title, escaped for HTML, and the image, as base64, which holds no
// character that could end the script element or start markup. Nothing when the stub does
// not hold each slot exactly once (no web stub was built into this program).
std::optional<std::string> page_html(std::string_view stub, std::string_view title,
                                     std::span<const std::uint8_t> image);

// The page's title for the file it is written to: the name without folders and without
// its last extension, as a program is named by its file ("catalog" for "out/catalog.html").
std::string page_title_for(std::string_view path);

}  // namespace web
