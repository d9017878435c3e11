// The screen's geometry and fixed parts: credit row, text window, status row and the numbers drawn
// from them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "viewer/state.h"

namespace viewer {

// The rows, top to bottom: the credit row, the text window, the status row.
inline constexpr int kCreditRow = 0;
inline constexpr int kTextTop = kCreditRow + 1;
inline constexpr int kTextRows = 23;
inline constexpr int kTextBottom = kTextTop + kTextRows - 1;
inline constexpr int kStatusRow = kTextBottom + 1;
static_assert(kStatusRow == console::kRows - 1, "the three parts fill the screen");

inline constexpr console::Rect kTextWindow{kTextTop, 0, kTextBottom, console::kColumns - 1};
inline constexpr console::Rect kStatusLine{kStatusRow, 0, kStatusRow, console::kColumns - 1};

// A page step keeps one line of the old page on the new one.
inline constexpr int kPageStep = kTextRows - 1;
// Quit leaves the cursor at the start of the text window's last row.
inline constexpr console::Position kExitCursor{kTextBottom, 0};

inline constexpr std::uint8_t kFrameAttribute = 0x0F;  // credit and status rows
inline constexpr std::uint8_t kExitAttribute = 0x07;   // the status row after Quit

// The status text, left to right: the command summary, Row's digits, ",Col=", Col's
// digits, a blank. The arrows are code page 437's 0x18 to 0x1B.
inline constexpr std::string_view kStatusCommands =
    "Esc=Quit,T=Print,F=Find,C=Cont,Keys=\x18,\x19,\x1a,\x1b,PgUp,PgDn,Home,End,Row=";
inline constexpr std::string_view kStatusColLabel = ",Col=";
inline constexpr int kRowDigits = 4;
inline constexpr int kColDigits = 3;
inline constexpr int kRowColumn = static_cast<int>(kStatusCommands.size());
inline constexpr int kColColumn =
    kRowColumn + kRowDigits + static_cast<int>(kStatusColLabel.size());
static_assert(kColColumn + kColDigits == console::kColumns - 1, "one blank ends the status text");

// The prompts written over the status row, and where each one's field starts: one
// blank after the line-number prompt, two after the find prompt.
inline constexpr std::string_view kLinePrompt = "Enter line number:";
inline constexpr std::string_view kFindPrompt = "Enter string:";
inline constexpr console::Position kLineFieldOrigin{kStatusRow,
                                                    static_cast<int>(kLinePrompt.size()) + 1};
inline constexpr console::Position kFindFieldOrigin{kStatusRow,
                                                    static_cast<int>(kFindPrompt.size()) + 2};

// The top line at which the document's last line stands on the window's last row;
// negative for a document shorter than the window.
inline int last_top_line(const document::Image& image) { return image.line_count() - kTextRows; }

// 80 stored bytes: a zero, the 78 characters of the notice, a zero.
extern const std::array<std::uint8_t, 80> kCreditText;

// Clears the text window in the current attribute and writes the credit row.
void window_clear(State& state);
// Draws the rows of the text window from the view state.
void page_draw(State& state);
// The 80 status characters for a view, with Row and Col filled in.
std::array<std::uint8_t, 80> status_text(const View& view);
// Writes the status row cell by cell; the cursor ends in its last column.
void status_redraw(State& state);

}  // namespace viewer
