// Find and Continue: the find prompt, the case-folding text match (through a wide image's search
// index where it has one) and the jump to a hit.
#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "viewer/commands.h"
#include "viewer/field_editor.h"
#include "viewer/screen_layout.h"
#include "viewer/status_prompt.h"
#include "viewer/wrap_scan.h"

namespace viewer {

namespace {

using document::search_fold;

// How common a byte of the search text is in running text, least for the rarest: the search
// looks for the rarest byte first, since every place that byte occurs is a candidate to check.
int commonness(std::uint8_t b) {
  static constexpr std::string_view kByFrequency = "ZQXJKVBPYGFWMUCLDRHSNIOATE ";
  const auto at = kByFrequency.find(static_cast<char>(b));
  return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// The first place in the text's positions [from, to) where `text` (already folded, and never
// holding a CR or LF: the field keeps bytes 0x1C to 0x7F) matches the raw bytes, markup
// included. memchr finds each candidate for the text's rarest byte in either case, which
// keeps a search of a large document as fast as the system's memchr.
std::optional<document::Position> match_in(std::span<const std::uint8_t> bytes,
                                           document::Position from, document::Position to,
                                           std::span<const std::uint8_t> text) {
  const std::size_t n = text.size();
  to = std::min<document::Position>(to, static_cast<document::Position>(bytes.size()));
  if (n == 0 || from > to || to - from < n) return std::nullopt;
  const std::size_t k =
      static_cast<std::size_t>(std::min_element(text.begin(), text.end(),
                                                [](std::uint8_t a, std::uint8_t b) {
                                                  return commonness(a) < commonness(b);
                                                }) -
                               text.begin());
  const std::uint8_t upper = text[k];
  const std::uint8_t lower = upper >= 'A' && upper <= 'Z' ? upper + 0x20 : upper;
  const std::uint8_t* const base = bytes.data();
  const std::uint8_t* const end = base + to - n + k + 1;  // past the last candidate
  const auto next = [end](const std::uint8_t* at, std::uint8_t b) {
    const void* found = at < end ? std::memchr(at, b, static_cast<std::size_t>(end - at)) : nullptr;
    return found ? static_cast<const std::uint8_t*>(found) : end;
  };
  const std::uint8_t* next_upper = next(base + from + k, upper);
  const std::uint8_t* next_lower = lower == upper ? end : next(base + from + k, lower);
  while (next_upper < end || next_lower < end) {
    const std::uint8_t* candidate = std::min(next_upper, next_lower);
    const std::uint8_t* start = candidate - k;
    if (std::equal(text.begin(), text.end(), start,
                   [](std::uint8_t want, std::uint8_t b) { return search_fold(b) == want; }))
      return static_cast<document::Position>(start - base);
    if (candidate == next_upper) next_upper = next(candidate + 1, upper);
    if (candidate == next_lower) next_lower = next(candidate + 1, lower);
  }
  return std::nullopt;
}

// The same as match_in over the whole image, through its search index: only the blocks of
// lines whose slots hold every pair of the text are scanned. A hit never spans a line end and
// blocks hold whole lines, so each hit lies in one block, which gives the same first hit.
std::optional<document::Position> indexed_match(const document::Image& image,
                                                document::Position from, document::Position to,
                                                std::span<const std::uint8_t> text,
                                                std::span<const std::uint16_t> slots) {
  const document::SearchIndex& index = image.search_index();
  const int lines = image.line_count();
  const int per_block = index.block_lines();
  const auto block_start = [&](int block) {
    return image.line_start(std::min(block * per_block, lines));
  };
  // The block that holds `from`: the last whose start is at or before it.
  int block = 0;
  for (int past = index.block_count(); past - block > 1;) {
    const int mid = block + (past - block) / 2;
    (block_start(mid) <= from ? block : past) = mid;
  }
  for (int w = block / 64; w < index.word_count(); ++w) {
    std::uint64_t bits = index.candidates(w, slots);
    if (w == block / 64) bits &= ~std::uint64_t{0} << (block % 64);
    for (; bits != 0; bits &= bits - 1) {
      const int b = w * 64 + std::countr_zero(bits);
      if (b >= index.block_count()) return std::nullopt;
      const document::Position begin = block_start(b);
      if (begin >= to) return std::nullopt;
      const document::Position end = std::min(block_start(b + 1), to);
      if (const auto hit = match_in(image.text(), std::max(begin, from), end, text)) return hit;
    }
  }
  return std::nullopt;
}

// Runs the wrap-around scan for the search text; a hit puts its line on row 1 with
// no horizontal offset, unclamped. A text of one byte has no pair for the index to test.
Reentry search(State& state, ScanStart from) {
  const std::span<const std::uint8_t> text(state.find_field.cells.data(), state.find_length);
  const document::Image& image = state.image;
  const bool indexed = !image.search_index().empty() && text.size() >= 2;
  const auto slots = indexed ? image.search_index().slots_of(text) : std::vector<std::uint16_t>{};
  const auto hit = wrap_search(state, from, [&](document::Position begin, document::Position end) {
    return indexed ? indexed_match(image, begin, end, text, slots)
                   : match_in(image.text(), begin, end, text);
  });
  if (hit) state.view = View{hit->line, 0};
  return Reentry::kFullRedraw;
}

}  // namespace

Reentry find_text(State& state, std::uint8_t /*label*/) {
  write_status_prompt(state.console, kFindPrompt);
  state.console.set_cursor(kFindFieldOrigin);
  InputField& field = state.find_field;
  if (edit_field(state, field) == EndKey::kEsc) return Reentry::kFullRedraw;
  if (field.cells[0] == 0) return Reentry::kFullRedraw;
  state.find_length = static_cast<std::uint16_t>(field.text_length());
  // Upper case in the field itself, whatever the search finds, so the next prompt
  // shows the text as it was searched.
  for (int k = 0; k < state.find_length; ++k) field.cells[k] = search_fold(field.cells[k]);
  return search(state, ScanStart::kPastOffset);
}

Reentry continue_find(State& state, std::uint8_t /*label*/) {
  // Esc at the find prompt, or no Find yet, leaves the first cell empty.
  if (state.find_field.cells[0] == 0) return Reentry::kFullRedraw;
  return search(state, ScanStart::kNextLine);
}

}  // namespace viewer
