// The lackey trace: `I  addr,size` for a fetch, ` L`, ` S` and ` M` for data, hex address and
// decimal size; an access may span two lines or two pages.
#include "bench/lackey_trace.h"

#include <charconv>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

namespace bench {
namespace {

constexpr int kLineBits = 6;   // 64-byte cache lines
constexpr int kPageBits = 12;  // 4 KB pages

struct Access {
  std::uint64_t address = 0;
  std::uint64_t size = 0;
};

// "addr,size" as lackey writes it; nothing for anything else.
std::optional<Access> parse_access(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::nullopt;
  text.remove_prefix(first);
  Access a;
  const char* end = text.data() + text.size();
  const auto [comma, bad_address] = std::from_chars(text.data(), end, a.address, 16);
  if (bad_address != std::errc() || comma == end || *comma != ',') return std::nullopt;
  const auto [rest, bad_size] = std::from_chars(comma + 1, end, a.size, 10);
  if (bad_size != std::errc() || rest != end || a.size == 0) return std::nullopt;
  return a;
}

void touch(const Access& a, int bits, std::unordered_set<std::uint64_t>& units) {
  const std::uint64_t last = (a.address + a.size - 1) >> bits;
  for (std::uint64_t unit = a.address >> bits; unit <= last; ++unit) units.insert(unit);
}

}  // namespace

TraceWindows::TraceWindows(std::vector<std::uint64_t> cuts, std::uint64_t watch)
    : cuts_(std::move(cuts)), watch_(watch) {}

void TraceWindows::line(std::string_view text, std::uint64_t offset) {
  // A window with no line in it (two cuts before one line) is still a window, empty.
  while (next_cut_ < cuts_.size() && offset >= cuts_[next_cut_]) {
    close();
    open_.start = cuts_[next_cut_++];
  }
  if (text.size() < 3) return;
  const bool fetch = text[0] == 'I' && text[1] == ' ';
  const bool data =
      text[0] == ' ' && (text[1] == 'L' || text[1] == 'S' || text[1] == 'M') && text[2] == ' ';
  if (!fetch && !data) return;
  const std::optional<Access> access = parse_access(text.substr(2));
  if (!access) return;
  if (fetch) {
    if (access->address == watch_) ++open_.watched;
    ++open_.instructions;
    touch(*access, kLineBits, code_lines_);
    touch(*access, kPageBits, code_pages_);
  } else {
    touch(*access, kLineBits, data_lines_);
    touch(*access, kPageBits, data_pages_);
  }
}

void TraceWindows::close() {
  open_.code_lines = code_lines_.size();
  open_.data_lines = data_lines_.size();
  open_.code_pages = code_pages_.size();
  open_.data_pages = data_pages_.size();
  done_.push_back(open_);
  open_ = {};
  // clear() keeps the buckets the start-up's window grew: the key windows that follow are
  // small, and walking a few million empty buckets per window would cost more than the trace.
  for (auto* units : {&code_lines_, &data_lines_, &code_pages_, &data_pages_})
    *units = std::unordered_set<std::uint64_t>();
}

std::vector<Footprint> TraceWindows::finish() {
  // Cuts past the trace's end: windows in which nothing was written.
  while (next_cut_ < cuts_.size()) {
    close();
    open_.start = cuts_[next_cut_++];
  }
  close();
  return std::move(done_);
}

std::vector<Footprint> read_windows(const std::filesystem::path& trace,
                                    std::vector<std::uint64_t> cuts, std::uint64_t watch) {
  std::ifstream in(trace, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + trace.string());
  TraceWindows windows(std::move(cuts), watch);
  std::string piece(1 << 20, '\0');
  std::string carry;  // a line cut by the end of a piece
  std::uint64_t carry_offset = 0;
  std::uint64_t offset = 0;  // of the piece's first byte
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const std::string_view got(piece.data(), static_cast<std::size_t>(in.gcount()));
    std::size_t from = 0;
    for (std::size_t nl = got.find('\n'); nl != std::string_view::npos; nl = got.find('\n', from)) {
      if (carry.empty()) {
        windows.line(got.substr(from, nl - from), offset + from);
      } else {
        carry.append(got.substr(from, nl - from));
        windows.line(carry, carry_offset);
        carry.clear();
      }
      from = nl + 1;
    }
    if (from < got.size()) {
      if (carry.empty()) carry_offset = offset + from;
      carry.append(got.substr(from));
    }
    offset += got.size();
  }
  if (!carry.empty()) windows.line(carry, carry_offset);
  return windows.finish();
}

}  // namespace bench
