// A valgrind lackey memory trace cut into windows at each fetch of one instruction, with the
// distinct cache lines and pages each window touches.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace bench {

// What one window of the trace ran and touched.
struct Footprint {
  std::uint64_t start = 0;  // byte offset of the window's first line in the trace
  std::uint64_t instructions = 0;
  std::size_t code_lines = 0;  // distinct 64-byte lines instructions were fetched from
  std::size_t data_lines = 0;  // ... and loaded from, stored to or modified
  std::size_t code_pages = 0;  // distinct 4 KB pages of each
  std::size_t data_pages = 0;
};

// Takes the trace a line at a time, so that a trace of any size is never held whole. A new
// window begins at every fetch of `split`; the lines before the first such fetch make the
// first window.
class TraceWindows {
 public:
  explicit TraceWindows(std::uint64_t split);

  // One line without its newline, at byte `offset` of the trace. Lines that are not
  // accesses (valgrind's own messages) are passed over.
  void line(std::string_view text, std::uint64_t offset);
  // Every window so far, the open one closed.
  std::vector<Footprint> finish();

 private:
  void close();

  std::uint64_t split_;
  std::vector<Footprint> done_;
  Footprint open_;
  std::unordered_set<std::uint64_t> code_lines_;
  std::unordered_set<std::uint64_t> data_lines_;
  std::unordered_set<std::uint64_t> code_pages_;
  std::unordered_set<std::uint64_t> data_pages_;
};

// The windows of a trace file, read in pieces.
std::vector<Footprint> read_windows(const std::filesystem::path& trace, std::uint64_t split);

}  // namespace bench
