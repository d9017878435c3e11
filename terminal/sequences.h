// The control sequences the console and the signal handlers send to the terminal, each named once.
#pragma once

#include <string_view>

namespace terminal {

// Each constant is whole and starts with ESC. New ones are appended; none is renamed.

// ---- Input modes ------------------------------------------------------------------------

// Bracketed paste: pasted text comes between marks, so it is never taken for keys.
inline constexpr std::string_view kBracketedPasteOn = "\x1b[?2004h";
inline constexpr std::string_view kBracketedPasteOff = "\x1b[?2004l";
// What the console switches on for its run (with the first frame and after each stop),
// and off again at the end and on a stop.
inline constexpr std::string_view kInputModesOn = kBracketedPasteOn;
inline constexpr std::string_view kInputModesOff = kBracketedPasteOff;
// The progressive keyboard protocol's disambiguate flag, pushed once the terminal has
// answered the query, and popped at the end and on a stop.
inline constexpr std::string_view kKeyboardPush = "\x1b[>1u";
inline constexpr std::string_view kKeyboardPop = "\x1b[<u";

// ---- Queries ----------------------------------------------------------------------------

inline constexpr std::string_view kQueryKeyboardFlags = "\x1b[?u";            // CSI ? flags u
inline constexpr std::string_view kQuerySynchronizedOutput = "\x1b[?2026$p";  // DECRQM
inline constexpr std::string_view kQuerySecondaryAttributes = "\x1b[>c";      // DA2
inline constexpr std::string_view kQueryTerminalVersion = "\x1b[>0q";         // XTVERSION
inline constexpr std::string_view kQueryDeviceAttributes = "\x1b[c";          // DA1
// DSR: the terminal answers CSI 0 n once it has read everything sent before.
inline constexpr std::string_view kQueryStatus = "\x1b[5n";
// The start-up queries, sent once with the first frame: the keyboard protocol, synchronized
// output, who the terminal is (DA2, XTVERSION), and the device attributes last: every
// terminal answers those, and answers in order, so their answer tells "no answer" from
// "not yet". Answers are never waited for.
inline constexpr std::string_view kStartQueries = "\x1b[?u\x1b[?2026$p\x1b[>c\x1b[>0q\x1b[c";
static_assert(kStartQueries.starts_with(kQueryKeyboardFlags) &&
              kStartQueries.ends_with(kQueryDeviceAttributes));

// ---- Screen modes -----------------------------------------------------------------------

// Synchronized update: the terminal holds the display between the marks.
inline constexpr std::string_view kSynchronizedUpdateBegin = "\x1b[?2026h";
inline constexpr std::string_view kSynchronizedUpdateEnd = "\x1b[?2026l";
inline constexpr std::string_view kAutowrapOn = "\x1b[?7h";
inline constexpr std::string_view kAutowrapOff = "\x1b[?7l";
inline constexpr std::string_view kCursorShow = "\x1b[?25h";
inline constexpr std::string_view kCursorHide = "\x1b[?25l";

// ---- Character sets ---------------------------------------------------------------------

// The VT100 line-drawing set, in the two forms terminal descriptions give it: G0
// designated in and out, or G1 designated once and shifted to with SO and SI. SO and SI are
// the one exception to the rule above: single C0 controls, taken whole by every terminal.
inline constexpr std::string_view kLineDrawingInG0 = "\x1b(0";
inline constexpr std::string_view kAsciiInG0 = "\x1b(B";
inline constexpr std::string_view kLineDrawingInG1 = "\x1b(B\x1b)0";  // G0 ASCII, G1 the set
inline constexpr std::string_view kShiftOut = "\x0e";                 // SO: G1 to the glyphs
inline constexpr std::string_view kShiftIn = "\x0f";                  // SI: G0 back

}  // namespace terminal
