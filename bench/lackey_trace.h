// A valgrind lackey memory trace cut into windows at given byte offsets, with the distinct
// cache lines and pages each window touches and the fetches of one instruction in each.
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
  std::uint64_t watched = 0;  // fetches of the watched instruction
};

// Takes the trace a line at a time, so that a trace of any size is never held whole. A new
// window begins with the first line that begins at or after each of `cuts` (byte offsets,
// ascending), so there are one more windows than cuts: the lines before the first cut make
// the first. A line cut by an offset belongs to the window it begins in.
class TraceWindows {
 public:
  TraceWindows(std::vector<std::uint64_t> cuts, std::uint64_t watch);

  // One line without its newline, at byte `offset` of the trace. Lines that are not
  // accesses (valgrind's own messages) are passed over.
  void line(std::string_view text, std::uint64_t offset);
  // Every window so far, the open one closed.
  std::vector<Footprint> finish();

 private:
  void close();

  std::vector<std::uint64_t> cuts_;
  std::size_t next_cut_ = 0;
  std::uint64_t watch_;
  std::vector<Footprint> done_;
  Footprint open_;
  std::unordered_set<std::uint64_t> code_lines_;
  std::unordered_set<std::uint64_t> data_lines_;
  std::unordered_set<std::uint64_t> code_pages_;
  std::unordered_set<std::uint64_t> data_pages_;
};

// The windows of a trace file, read in pieces.
std::vector<Footprint> read_windows(const std::filesystem::path& trace,
                                    std::vector<std::uint64_t> cuts, std::uint64_t watch);

}  // namespace bench
