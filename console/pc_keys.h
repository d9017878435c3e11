// The PC keys by name: their scan codes, whole key presses and the US keyboard layout.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "console/key.h"

namespace console {

// Scan codes as the PC keyboard reports them, by the name of the key (and, past F10, of the
// combination: the PC gives Shift, Ctrl and Alt with many keys a code of their own).
struct Scan {
  static constexpr std::uint8_t kNone = 0x00;  // a character with no key of its own
  static constexpr std::uint8_t kEsc = 0x01;
  static constexpr std::uint8_t k1 = 0x02;  // the digit row runs 1 … 9, 0, -, = up to 0x0D
  static constexpr std::uint8_t k2 = 0x03;  // also Ctrl+@
  static constexpr std::uint8_t k6 = 0x07;  // also Ctrl+6
  static constexpr std::uint8_t kMinus = 0x0C;
  static constexpr std::uint8_t kEquals = 0x0D;
  static constexpr std::uint8_t kBackspace = 0x0E;
  static constexpr std::uint8_t kTab = 0x0F;
  static constexpr std::uint8_t kQ = 0x10;
  static constexpr std::uint8_t kT = 0x14;
  static constexpr std::uint8_t kO = 0x18;
  static constexpr std::uint8_t kLeftBracket = 0x1A;
  static constexpr std::uint8_t kRightBracket = 0x1B;
  static constexpr std::uint8_t kEnter = 0x1C;
  static constexpr std::uint8_t kA = 0x1E;
  static constexpr std::uint8_t kF = 0x21;
  static constexpr std::uint8_t kBackslash = 0x2B;
  static constexpr std::uint8_t kZ = 0x2C;
  static constexpr std::uint8_t kC = 0x2E;
  static constexpr std::uint8_t kN = 0x31;
  static constexpr std::uint8_t kSpace = 0x39;
  static constexpr std::uint8_t kF1 = 0x3B;  // F1 … F10 are 0x3B … 0x44
  static constexpr std::uint8_t kF10 = 0x44;
  static constexpr std::uint8_t kHome = 0x47;
  static constexpr std::uint8_t kUp = 0x48;
  static constexpr std::uint8_t kPgUp = 0x49;
  static constexpr std::uint8_t kLeft = 0x4B;
  static constexpr std::uint8_t kCenter = 0x4C;  // keypad 5
  static constexpr std::uint8_t kRight = 0x4D;
  static constexpr std::uint8_t kEnd = 0x4F;
  static constexpr std::uint8_t kDown = 0x50;
  static constexpr std::uint8_t kPgDn = 0x51;
  static constexpr std::uint8_t kIns = 0x52;
  static constexpr std::uint8_t kDelete = 0x53;
  static constexpr std::uint8_t kShiftF1 = 0x54;  // each F1 … F10 block runs ten codes
  static constexpr std::uint8_t kCtrlF1 = 0x5E;
  static constexpr std::uint8_t kAltF1 = 0x68;
  static constexpr std::uint8_t kCtrlLeft = 0x73;
  static constexpr std::uint8_t kCtrlRight = 0x74;
  static constexpr std::uint8_t kCtrlEnd = 0x75;
  static constexpr std::uint8_t kCtrlPgDn = 0x76;
  static constexpr std::uint8_t kCtrlHome = 0x77;
  static constexpr std::uint8_t kAlt1 = 0x78;  // Alt+1 … Alt+0, Alt+-, Alt+= run to 0x83
  static constexpr std::uint8_t kCtrlPgUp = 0x84;
  static constexpr std::uint8_t kF11 = 0x85;
  static constexpr std::uint8_t kF12 = 0x86;
  static constexpr std::uint8_t kShiftF11 = 0x87;
  static constexpr std::uint8_t kCtrlF11 = 0x89;
  static constexpr std::uint8_t kAltF11 = 0x8B;
  static constexpr std::uint8_t kCtrlUp = 0x8D;
  static constexpr std::uint8_t kCtrlCenter = 0x8F;
  static constexpr std::uint8_t kCtrlDown = 0x91;
  static constexpr std::uint8_t kCtrlIns = 0x92;
  static constexpr std::uint8_t kCtrlDelete = 0x93;
  static constexpr std::uint8_t kAltHome = 0x97;
  static constexpr std::uint8_t kAltUp = 0x98;
  static constexpr std::uint8_t kAltPgUp = 0x99;
  static constexpr std::uint8_t kAltLeft = 0x9B;
  static constexpr std::uint8_t kAltRight = 0x9D;
  static constexpr std::uint8_t kAltEnd = 0x9F;
  static constexpr std::uint8_t kAltDown = 0xA0;
  static constexpr std::uint8_t kAltPgDn = 0xA1;
  static constexpr std::uint8_t kAltIns = 0xA2;
  static constexpr std::uint8_t kAltDelete = 0xA3;
  static constexpr std::uint8_t kCtrlTab = 0x94;
  static constexpr std::uint8_t kAltTab = 0xA5;
};

// Character codes that editing keys are told by.
struct Char {
  static constexpr std::uint8_t kBackspace = 0x08;
  static constexpr std::uint8_t kTab = 0x09;
  static constexpr std::uint8_t kCtrlEnter = 0x0A;
  static constexpr std::uint8_t kEnter = 0x0D;
  static constexpr std::uint8_t kEsc = 0x1B;
};

// Whole key presses, as read_key gives them.
inline constexpr Key kEscKey{Scan::kEsc, Char::kEsc};
inline constexpr Key kEnterKey{Scan::kEnter, Char::kEnter};
inline constexpr Key kBackspaceKey{Scan::kBackspace, Char::kBackspace};
inline constexpr Key kTabKey{Scan::kTab, Char::kTab};
inline constexpr Key kSpaceKey{Scan::kSpace, ' '};
inline constexpr Key kHomeKey{Scan::kHome, 0};
inline constexpr Key kUpKey{Scan::kUp, 0};
inline constexpr Key kPgUpKey{Scan::kPgUp, 0};
inline constexpr Key kLeftKey{Scan::kLeft, 0};
inline constexpr Key kRightKey{Scan::kRight, 0};
inline constexpr Key kEndKey{Scan::kEnd, 0};
inline constexpr Key kDownKey{Scan::kDown, 0};
inline constexpr Key kPgDnKey{Scan::kPgDn, 0};
inline constexpr Key kInsKey{Scan::kIns, 0};
inline constexpr Key kDeleteKey{Scan::kDelete, 0};

// F1 … F10 for n = 1 … 10.
constexpr Key function_key(int n) { return {static_cast<std::uint8_t>(Scan::kF1 + n - 1), 0}; }

// The US layout: the scan code of every printable ASCII character, Scan::kNone elsewhere. The
// rows are laid out as the scan codes number them; a key's two characters share its code.
inline constexpr std::array<std::uint8_t, 128> kUsLayout = [] {
  std::array<std::uint8_t, 128> codes{};
  const auto row = [&codes](std::string_view chars, std::uint8_t first) {
    for (const char c : chars) codes[static_cast<unsigned char>(c)] = first++;
  };
  row("1234567890-=", Scan::k1);
  row("!@#$%^&*()_+", Scan::k1);
  row("qwertyuiop[]", Scan::kQ);
  row("QWERTYUIOP{}", Scan::kQ);
  row("asdfghjkl;'`", Scan::kA);
  row("ASDFGHJKL:\"~", Scan::kA);
  row("zxcvbnm,./", Scan::kZ);
  row("ZXCVBNM<>?", Scan::kZ);
  row("\\", Scan::kBackslash);
  row("|", Scan::kBackslash);
  row(" ", Scan::kSpace);
  return codes;
}();

// The scan code of an ASCII character's key on a US keyboard; Scan::kNone when it has none.
constexpr std::uint8_t us_scan(std::uint8_t c) { return c < kUsLayout.size() ? kUsLayout[c] : 0; }

// A character typed on a US keyboard: its key's scan code with the character.
constexpr Key typed_key(char c) {
  const auto ch = static_cast<std::uint8_t>(c);
  return {us_scan(ch), ch};
}

// Ctrl with a letter, a … z: the letter's key with character codes 01 … 1A.
constexpr Key ctrl_letter(char letter) {
  return {us_scan(static_cast<std::uint8_t>(letter)), static_cast<std::uint8_t>(letter - 'a' + 1)};
}

// Alt with a letter: the letter's key with no character.
constexpr Key alt_letter(char letter) { return {us_scan(static_cast<std::uint8_t>(letter)), 0}; }

}  // namespace console
