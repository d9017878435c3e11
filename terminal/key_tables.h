// The key decoder's maps from what a terminal sends to PC keys, laid out as the key tables of
// docs/terminal-input.md.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "console/pc_keys.h"

namespace terminal {

// Keys that arrive as escape sequences, before their modifiers make them PC codes.
// clang-format off
enum class Id : std::uint8_t {
  kUp, kDown, kRight, kLeft, kCenter, kHome, kEnd, kPgUp, kPgDn, kIns, kDel, kBackTab,
  kF1, kF2, kF3, kF4, kF5, kF6, kF7, kF8, kF9, kF10, kF11, kF12
};
// clang-format on

struct Mods {
  bool shift = false;
  bool alt = false;
  bool ctrl = false;
};

struct Named {
  Id id;
  Mods mods;
};

// ---- Bytes ----------------------------------------------------------------------------

// Each byte below 0x80 on its own: printable ASCII is its US-layout key, 01 … 1A Ctrl with
// a letter, and these the keys of their own.
struct ByteKey {
  std::uint8_t byte;
  console::Key key;
};
inline constexpr ByteKey kControlBytes[] = {
    {0x00, {console::Scan::k2, 0x00}},  // Ctrl+@, as the PC reports it
    {0x08, console::kBackspaceKey},     // terminals send either 08 or 7F for Backspace
    {0x7F, console::kBackspaceKey},
    {0x09, console::kTabKey},
    {0x0A, {console::Scan::kEnter, console::Char::kCtrlEnter}},
    {0x0D, console::kEnterKey},
    {0x1B, console::kEscKey},
    {0x1C, {console::Scan::kBackslash, 0x1C}},
    {0x1D, {console::Scan::kRightBracket, 0x1D}},
    {0x1E, {console::Scan::k6, 0x1E}},
    {0x1F, {console::Scan::kMinus, 0x1F}},
};

inline constexpr std::array<console::Key, 128> kByteKeys = [] {
  std::array<console::Key, 128> keys{};
  for (int c = 0x20; c < 0x7F; ++c) keys[c] = console::typed_key(static_cast<char>(c));
  for (int c = 0x01; c <= 0x1A; ++c)
    keys[c] = {console::us_scan('a' + c - 1), static_cast<std::uint8_t>(c)};
  for (const ByteKey& k : kControlBytes) keys[k.byte] = k.key;
  return keys;
}();

// ESC and a byte: Alt with that key. Printable keys give their scan code with no character,
// the digit row its Alt codes whatever the Shift; these are the others. A byte with no Alt
// key ({0, 0} here) makes the ESC an Esc of its own.
inline constexpr ByteKey kAltBytes[] = {
    {0x08, {console::Scan::kBackspace, 0x00}},
    {0x7F, {console::Scan::kBackspace, 0x00}},
    {0x09, {console::Scan::kAltTab, 0x00}},
    {0x0D, {console::Scan::kEnter, 0x00}},
    {' ', console::kSpaceKey},  // the PC keeps the space with Alt
};

inline constexpr std::array<console::Key, 128> kAltKeys = [] {
  std::array<console::Key, 128> keys{};
  for (int c = 0x21; c < 0x7F; ++c) {
    const std::uint8_t scan = console::us_scan(static_cast<std::uint8_t>(c));
    const bool digit_row = scan >= console::Scan::k1 && scan <= console::Scan::kEquals;
    keys[c] = {static_cast<std::uint8_t>(
                   digit_row ? console::Scan::kAlt1 + (scan - console::Scan::k1) : scan),
               0x00};
  }
  for (const ByteKey& k : kAltBytes) keys[k.byte] = k.key;
  return keys;
}();

// ---- Cursor keys, the editing block and function keys ----------------------------------

// CSI n ~ (and rxvt's CSI n $, ^, @): the key of each number.
struct TildeKey {
  int number;
  Id id;
  bool shifted = false;  // the number itself means Shift
};
inline constexpr TildeKey kTildeKeys[] = {
    {1, Id::kHome},
    {2, Id::kIns},
    {3, Id::kDel},
    {4, Id::kEnd},
    {5, Id::kPgUp},
    {6, Id::kPgDn},
    {7, Id::kHome},
    {8, Id::kEnd},  // rxvt
    {11, Id::kF1},
    {12, Id::kF2},
    {13, Id::kF3},
    {14, Id::kF4},
    {15, Id::kF5},
    {17, Id::kF6},
    {18, Id::kF7},
    {19, Id::kF8},
    {20, Id::kF9},
    {21, Id::kF10},
    {23, Id::kF11},
    {24, Id::kF12},
    // rxvt's Shift+F3 … Shift+F10 (the Linux console's Shift+F1 … F8 use the same numbers):
    // a shifted function key either way.
    {25, Id::kF3, true},
    {26, Id::kF4, true},
    {28, Id::kF5, true},
    {29, Id::kF6, true},
    {31, Id::kF7, true},
    {32, Id::kF8, true},
    {33, Id::kF9, true},
    {34, Id::kF10, true},
};

// CSI and SS3 with a letter final.
struct FinalKey {
  std::uint8_t final;
  Id id;
};
inline constexpr FinalKey kLetterKeys[] = {
    {'A', Id::kUp},     {'B', Id::kDown},   {'C', Id::kRight},   {'D', Id::kLeft},
    {'E', Id::kCenter}, {'G', Id::kCenter},  // G: the Linux console's keypad 5
    {'F', Id::kEnd},    {'H', Id::kHome},   {'P', Id::kF1},      {'Q', Id::kF2},
    {'R', Id::kF3},     {'S', Id::kF4},     {'Z', Id::kBackTab},
};

// rxvt's lower-case arrows: CSI a … d are the shifted ones, SS3 a … d the Ctrl ones.
inline constexpr FinalKey kRxvtArrows[] = {
    {'a', Id::kUp}, {'b', Id::kDown}, {'c', Id::kRight}, {'d', Id::kLeft}};

// The Linux console's F1 … F5: CSI [ A … CSI [ E.
inline constexpr FinalKey kLinuxFunctionKeys[] = {
    {'A', Id::kF1}, {'B', Id::kF2}, {'C', Id::kF3}, {'D', Id::kF4}, {'E', Id::kF5}};

// SS3 in application keypad mode: the character each keypad key stands for.
struct KeypadChar {
  std::uint8_t final;
  std::uint8_t ch;
};
inline constexpr KeypadChar kKeypadChars[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'},
    {'v', '6'}, {'w', '7'}, {'x', '8'}, {'y', '9'}, {'n', '.'}, {'j', '*'},
    {'k', '+'}, {'m', '-'}, {'o', '/'}, {'X', '='}, {'l', ','}, {'M', '\r'},
};

// ---- Modifiers --------------------------------------------------------------------------

// The PC codes of the cursor block, plain, with Ctrl and with Alt (Scan::kNone: the PC has
// none). Shift gives the plain key.
struct CursorCodes {
  Id id;
  std::uint8_t plain;
  std::uint8_t ctrl;
  std::uint8_t alt;
};
inline constexpr CursorCodes kCursorCodes[] = {
    {Id::kUp, console::Scan::kUp, console::Scan::kCtrlUp, console::Scan::kAltUp},
    {Id::kDown, console::Scan::kDown, console::Scan::kCtrlDown, console::Scan::kAltDown},
    {Id::kRight, console::Scan::kRight, console::Scan::kCtrlRight, console::Scan::kAltRight},
    {Id::kLeft, console::Scan::kLeft, console::Scan::kCtrlLeft, console::Scan::kAltLeft},
    {Id::kCenter, console::Scan::kCenter, console::Scan::kCtrlCenter, console::Scan::kNone},
    {Id::kHome, console::Scan::kHome, console::Scan::kCtrlHome, console::Scan::kAltHome},
    {Id::kEnd, console::Scan::kEnd, console::Scan::kCtrlEnd, console::Scan::kAltEnd},
    {Id::kPgUp, console::Scan::kPgUp, console::Scan::kCtrlPgUp, console::Scan::kAltPgUp},
    {Id::kPgDn, console::Scan::kPgDn, console::Scan::kCtrlPgDn, console::Scan::kAltPgDn},
    {Id::kIns, console::Scan::kIns, console::Scan::kCtrlIns, console::Scan::kAltIns},
    {Id::kDel, console::Scan::kDelete, console::Scan::kCtrlDelete, console::Scan::kAltDelete},
    {Id::kBackTab, console::Scan::kTab, console::Scan::kTab, console::Scan::kTab},
};

// The first code of each function key block: F1 … F10 run ten codes, F11 and F12 two.
struct FunctionCodes {
  Id first;
  Id last;
  std::uint8_t plain;
  std::uint8_t shift;
  std::uint8_t ctrl;
  std::uint8_t alt;
};
inline constexpr FunctionCodes kFunctionCodes[] = {
    {Id::kF1, Id::kF10, console::Scan::kF1, console::Scan::kShiftF1, console::Scan::kCtrlF1,
     console::Scan::kAltF1},
    {Id::kF11, Id::kF12, console::Scan::kF11, console::Scan::kShiftF11, console::Scan::kCtrlF11,
     console::Scan::kAltF11},
};

// ---- The progressive keyboard protocol ---------------------------------------------------

// CSI code ; modifiers u for the keys that have codes of their own in the protocol, with
// what each gives plain, with Shift, with Ctrl and with Alt ({0, 0}: no PC key).
struct ProtocolKey {
  int code;
  console::Key plain;
  console::Key shift;
  console::Key ctrl;
  console::Key alt;
};
inline constexpr ProtocolKey kProtocolKeys[] = {
    {27, console::kEscKey, console::kEscKey, {}, {console::Scan::kEsc, 0x00}},
    {13,
     console::kEnterKey,
     console::kEnterKey,
     {console::Scan::kEnter, console::Char::kCtrlEnter},
     {console::Scan::kEnter, 0x00}},
    {9,
     console::kTabKey,
     {console::Scan::kTab, 0x00},
     {console::Scan::kCtrlTab, 0x00},
     {console::Scan::kAltTab, 0x00}},
    {127,
     console::kBackspaceKey,
     console::kBackspaceKey,
     {console::Scan::kBackspace, 0x7F},
     {console::Scan::kBackspace, 0x00}},
};

// Ctrl with a main key other than a letter, as the PC reports it (the protocol names the
// key by its unshifted character).
inline constexpr ByteKey kCtrlPunctuation[] = {
    {'[', {console::Scan::kLeftBracket, 0x1B}},
    {'\\', {console::Scan::kBackslash, 0x1C}},
    {']', {console::Scan::kRightBracket, 0x1D}},
    {'6', {console::Scan::k6, 0x1E}},
    {'-', {console::Scan::kMinus, 0x1F}},
    {'2', {console::Scan::k2, 0x00}},
    {' ', console::kSpaceKey},
};

// The keypad's codes, from KP_0 on: a cursor key, or the code of the main key it stands for.
inline constexpr int kFirstKeypadCode = 57399;
struct ProtocolKeypad {
  std::optional<Id> id;
  int code = 0;
};
inline constexpr ProtocolKeypad kProtocolKeypad[] = {
    {{}, '0'},   {{}, '1'},    {{}, '2'},  {{}, '3'},   {{}, '4'},  // 57399 …
    {{}, '5'},   {{}, '6'},    {{}, '7'},  {{}, '8'},   {{}, '9'},  // … 57408
    {{}, '.'},   {{}, '/'},    {{}, '*'},  {{}, '-'},   {{}, '+'},  // decimal, divide … add
    {{}, 13},    {{}, '='},    {{}, ','},                           // enter, equal, separator
    {Id::kLeft}, {Id::kRight}, {Id::kUp},  {Id::kDown}, {Id::kPgUp},   {Id::kPgDn},
    {Id::kHome}, {Id::kEnd},   {Id::kIns}, {Id::kDel},  {Id::kCenter},  // … 57427, begin
};

}  // namespace terminal
