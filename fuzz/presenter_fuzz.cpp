// Fuzz target of the presenter: random screens, scrolls, sizes and capability sets; every frame's
// bytes, replayed in libvterm, give exactly the screen.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>

#include "console/text_screen.h"
#include "fuzz/fuzz_check.h"
#include "pty/emulator.h"
#include "pty/expected_screen.h"
#include "terminal/capabilities.h"
#include "terminal/presenter.h"

namespace {

using terminal::TerminalSize;

// Sizes the whole screen fits in: exact, the credit row hidden, larger.
constexpr TerminalSize kSizes[] = {{25, 80}, {24, 80}, {30, 100}};

console::Rect full_width_rows(FuzzedDataProvider& in) {
  const int top = in.ConsumeIntegralInRange(0, console::kRows - 1);
  const int bottom = in.ConsumeIntegralInRange(top, console::kRows - 1);
  return {top, 0, bottom, console::kColumns - 1};
}

console::Rect any_rect(FuzzedDataProvider& in) {
  const console::Rect rows = full_width_rows(in);
  const int left = in.ConsumeIntegralInRange(0, console::kColumns - 1);
  return {rows.top, left, rows.bottom, in.ConsumeIntegralInRange(left, console::kColumns - 1)};
}

}  // namespace

// Input: the modes, the capabilities and the size, then operations on the screen, each followed now
// and then by a frame that the emulator must show exactly.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool ascii = in.ConsumeBool();
  const int colour = in.ConsumeIntegralInRange(0, 3);
  const terminal::ColourMode modes[] = {
      terminal::ColourMode::kAnsi16, terminal::ColourMode::kBoldBright,
      terminal::ColourMode::kTrueColour, terminal::ColourMode::kMonochrome};
  const pty::Palette palettes[] = {pty::Palette::kAnsi16, pty::Palette::kBoldBright,
                                   pty::Palette::kTrueColour, pty::Palette::kMonochrome};
  const pty::Expectation how{palettes[colour], ascii ? pty::Glyphs::kAscii : pty::Glyphs::kUtf8};
  // Any set of the optional capabilities: libvterm has them all, so a frame that uses
  // one only where it is told it may must still come out right.
  terminal::Capabilities caps;
  caps.colours = modes[colour];
  caps.erase_in_background = in.ConsumeBool();
  caps.erase_characters = in.ConsumeBool();
  caps.erase_line = in.ConsumeBool();
  caps.repeat = in.ConsumeBool();
  caps.repeat_below = in.ConsumeBool() ? terminal::kRepeatAny : terminal::kRepeatAscii;
  caps.scroll_region = in.ConsumeBool();
  caps.synchronized_output = in.ConsumeBool();
  caps.cursor_save = in.ConsumeBool();
  // Either way into the line-drawing set; libvterm draws it by both.
  caps.line_drawing = in.ConsumeBool();
  caps.line_drawing_form =
      in.ConsumeBool() ? terminal::LineDrawing::kShift : terminal::LineDrawing::kDesignate;
  TerminalSize term = kSizes[in.ConsumeIntegralInRange(0, 2)];

  terminal::Presenter presenter(ascii ? terminal::GlyphMode::kAscii : terminal::GlyphMode::kUtf8,
                                caps, term);
  pty::Emulator emulator(term.rows, term.columns, {});
  console::TextScreen screen;
  screen.set_cursor({1, 0});
  int frames = 0;
  const auto present = [&] {
    emulator.feed(presenter.frame(screen));
    ++frames;
    const std::string wrong = pty::difference(screen, emulator, how);
    fuzz::check(wrong.empty(), "frame " + std::to_string(frames) + ": " + wrong);
  };

  for (int ops = 0; ops < 200 && in.remaining_bytes() > 0; ++ops) {
    switch (in.ConsumeIntegralInRange(0, 7)) {
      case 0:
      case 1: {
        const int row = in.ConsumeIntegralInRange(0, console::kRows - 1);
        const int column = in.ConsumeIntegralInRange(0, console::kColumns - 1);
        const auto ch = in.ConsumeIntegral<std::uint8_t>();
        const auto attr = in.ConsumeIntegral<std::uint8_t>();
        const console::Position cursor = screen.cursor();
        screen.set_cursor({row, column});
        screen.write_char(ch, attr, in.ConsumeIntegralInRange(1, console::kColumns - column));
        screen.set_cursor(cursor);
        break;
      }
      case 2:
      case 3: {
        const bool up = in.ConsumeBool();
        // Mostly whole rows, as the viewer scrolls; now and then a part of them (a field).
        const console::Rect r =
            in.ConsumeIntegralInRange(0, 3) != 0 ? full_width_rows(in) : any_rect(in);
        const int lines = in.ConsumeIntegralInRange(0, r.bottom - r.top + 1);
        const auto fill = in.ConsumeIntegral<std::uint8_t>();
        if (up) {
          screen.scroll_up(r, lines, fill);
        } else {
          screen.scroll_down(r, lines, fill);
        }
        // Mostly the scroll as made; now and then none, or one the screen did not make: a
        // hint may be wrong, never the frame.
        switch (in.ConsumeIntegralInRange(0, 7)) {
          case 0:
            break;
          case 1:
            presenter.note_scroll({any_rect(in), in.ConsumeIntegralInRange(0, 3), !up});
            break;
          default:
            presenter.note_scroll({r, lines, up});
        }
        break;
      }
      case 4: {
        // The viewer keeps the cursor on the screen, and off the credit row a 24-row
        // terminal hides.
        const int first = term.rows == console::kRows - 1 ? 1 : 0;
        screen.set_cursor({in.ConsumeIntegralInRange(first, console::kRows - 1),
                           in.ConsumeIntegralInRange(0, console::kColumns - 1)});
        break;
      }
      case 5: {
        term = kSizes[in.ConsumeIntegralInRange(0, 2)];
        emulator.resize(term.rows, term.columns);
        presenter.resize(term);
        if (term.rows == console::kRows - 1 && screen.cursor().row == 0)
          screen.set_cursor({1, screen.cursor().column});
        break;
      }
      case 6:
        presenter.repaint_all();
        break;
      default:
        present();
        break;
    }
  }
  present();
  return 0;
}
