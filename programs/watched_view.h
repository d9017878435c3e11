// pagekit's `view --watch`: the viewer on a document file that reloads it whenever the file
// changes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace programs {

// Runs the viewer on the terminal over `image`, the checked document of `file`. When the file
// changes, the document is checked again: a good one replaces the shown one with the top line
// kept where it can be; a failing one leaves the shown one and puts the check's first message
// on the status row until the file is good again. Returns the exit status.
int run_watched_view(const std::string& file, std::vector<std::uint8_t> image);

}  // namespace programs
