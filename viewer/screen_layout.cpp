// The credit row, the window clear, the page draw and the status row.
#include "viewer/screen_layout.h"

#include <string_view>

#include "console/key_path.h"
#include "viewer/line_renderer.h"

namespace viewer {
namespace {

constexpr std::array<std::uint8_t, 80> make_credit() {
  // 0xB3 is the thin vertical bar of code page 437.
  constexpr std::string_view notice =
      " Lanternfish Page Reader 1.3  \xb3  (C) 1995 Lanternfish Software, Tallow Creek  ";
  static_assert(notice.size() == 78);
  std::array<std::uint8_t, 80> out{};
  for (std::size_t k = 0; k < notice.size(); ++k) out[k + 1] = static_cast<std::uint8_t>(notice[k]);
  return out;
}

void put_digits(std::array<std::uint8_t, 80>& out, int last_column, unsigned value, int digits) {
  for (int k = 0; k < digits; ++k, value /= 10)
    out[last_column - k] = static_cast<std::uint8_t>('0' + value % 10);
}

}  // namespace

const std::array<std::uint8_t, 80> kCreditText = make_credit();

CONSOLE_KEY_PATH void window_clear(State& state) {
  auto& console = state.console;
  console.scroll_down(kTextWindow, 0, state.attribute);
  // Stored byte k lands in column k - 1; byte 0 is not shown and column 79 of the
  // credit row is never written, so it keeps what the screen showed at start.
  for (int k = 1; k < static_cast<int>(kCreditText.size()); ++k) {
    console.set_cursor({kCreditRow, k - 1});
    console.write_char(kCreditText[k], kFrameAttribute, 1);
  }
}

CONSOLE_KEY_PATH void page_draw(State& state) {
  for (int k = 0; k < kTextRows; ++k) {
    const int line = state.view.top_line + k;
    if (line >= state.image.line_count()) return;
    draw_offset_line(state, kTextTop + k, line);
  }
}

CONSOLE_KEY_PATH std::array<std::uint8_t, 80> status_text(const View& view) {
  std::array<std::uint8_t, 80> out{};
  out.fill(' ');
  auto put = [&](int column, std::string_view s) {
    for (const char c : s) out[column++] = static_cast<std::uint8_t>(c);
  };
  put(0, kStatusCommands);
  put(kRowColumn + kRowDigits, kStatusColLabel);
  // Row is the top line + 1 as an unsigned 16-bit number; both keep their last digits.
  put_digits(out, kRowColumn + kRowDigits - 1, static_cast<std::uint16_t>(view.top_line + 1),
             kRowDigits);
  put_digits(out, kColColumn + kColDigits - 1, static_cast<std::uint16_t>(view.offset + 1),
             kColDigits);
  return out;
}

CONSOLE_KEY_PATH void status_redraw(State& state) {
  const auto text = status_text(state.view);
  for (int c = 0; c < console::kColumns; ++c) {
    state.console.set_cursor({kStatusRow, c});
    state.console.write_char(text[c], kFrameAttribute, 1);
  }
}

}  // namespace viewer
