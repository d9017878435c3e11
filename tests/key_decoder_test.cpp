// The key decoder: each terminal family's sequences, bytes, the Esc wait, split reads,
// unknown sequences, UTF-8 and random byte streams.
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "console/pc_keys.h"

namespace console {

// Failures show keys as the PC table writes them.
static void PrintTo(const Key& k, std::ostream* os) {
  char text[16];
  std::snprintf(text, sizeof text, "%02X:%02X", k.scan, k.ch);
  *os << text;
}

}  // namespace console

namespace terminal {
namespace {

using console::Key;

using Millis = KeyDecoder::Millis;
using Keys = std::vector<Key>;
constexpr Millis kWait = KeyDecoder::kEscWait;

constexpr Key kEsc = console::kEscKey;
constexpr Key kEnter = console::kEnterKey;
constexpr Key kUp = console::kUpKey;
constexpr Key kDown = console::kDownKey;
constexpr Key kLeft = console::kLeftKey;
constexpr Key kRight = console::kRightKey;
constexpr Key kHome = console::kHomeKey;
constexpr Key kEnd = console::kEndKey;
constexpr Key kPgUp = console::kPgUpKey;
constexpr Key kPgDn = console::kPgDnKey;
constexpr Key kIns = console::kInsKey;
constexpr Key kDel = console::kDeleteKey;
constexpr Key kZ{0x2c, 'z'};  // a probe typed after a case: it must come out untouched

std::span<const std::uint8_t> bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The bytes with control and non-ASCII bytes written out, for failure messages.
std::string shown(std::string_view s) {
  std::string out;
  for (const unsigned char c : s) {
    if (c >= 0x20 && c < 0x7f) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", c);
      out += hex;
    }
  }
  return out;
}

Keys take_all(KeyDecoder& d, Millis now) {
  Keys out;
  while (const auto k = d.next(now)) out.push_back(*k);
  return out;
}

// Keys from bytes that arrive in one read, taken at once: nothing may wait for the
// Esc timeout when the bytes are complete.
Keys decode_now(std::string_view s) {
  KeyDecoder d;
  d.feed(bytes(s), Millis{0});
  return take_all(d, Millis{0});
}

struct Case {
  std::string_view bytes;
  Keys keys;
};

// Each case decodes at once, to exactly its keys, and leaves nothing pending.
void expect_decodes(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(shown(c.bytes));
    KeyDecoder d;
    d.feed(bytes(c.bytes), Millis{0});
    EXPECT_EQ(take_all(d, Millis{0}), c.keys);
    EXPECT_FALSE(d.deadline().has_value());
  }
}

TEST(KeyDecoderBytes, ControlBytes) {
  expect_decodes({
      {"\x01", {{0x1e, 0x01}}},  // Ctrl+A
      {"\x03", {{0x2e, 0x03}}},  // Ctrl+C
      {"\x06", {{0x21, 0x06}}},  // Ctrl+F
      {"\x0e", {{0x31, 0x0e}}},  // Ctrl+N
      {"\x14", {{0x14, 0x14}}},  // Ctrl+T
      {"\x1a", {{0x2c, 0x1a}}},  // Ctrl+Z
      {"\x08", {{0x0e, 0x08}}},  // Backspace on some terminals, Ctrl+H on others
      {"\x7f", {{0x0e, 0x08}}},  // Backspace on most
      {"\x09", {{0x0f, 0x09}}},
      {"\x0d", {kEnter}},
      {"\x0a", {{0x1c, 0x0a}}},  // Ctrl+Enter
      {"\x1c", {{0x2b, 0x1c}}},
      {"\x1d", {{0x1b, 0x1d}}},
      {"\x1e", {{0x07, 0x1e}}},
      {"\x1f", {{0x0c, 0x1f}}},
      {std::string_view("\0", 1), {{0x03, 0x00}}},
  });
}

TEST(KeyDecoderBytes, PrintableCharactersKeepTheirKeysScanCode) {
  expect_decodes({
      {"t", {{0x14, 't'}}}, {"T", {{0x14, 'T'}}}, {"f", {{0x21, 'f'}}},
      {"F", {{0x21, 'F'}}}, {"c", {{0x2e, 'c'}}}, {"n", {{0x31, 'n'}}},
      {"N", {{0x31, 'N'}}}, {"a", {{0x1e, 'a'}}}, {"q", {{0x10, 'q'}}},
      {"m", {{0x32, 'm'}}}, {"1", {{0x02, '1'}}}, {"0", {{0x0b, '0'}}},
      {"!", {{0x02, '!'}}}, {")", {{0x0b, ')'}}}, {" ", {{0x39, ' '}}},
      {"-", {{0x0c, '-'}}}, {"=", {{0x0d, '='}}}, {"[", {{0x1a, '['}}},
      {"]", {{0x1b, ']'}}}, {";", {{0x27, ';'}}}, {"'", {{0x28, '\''}}},
      {"`", {{0x29, '`'}}}, {"~", {{0x29, '~'}}}, {"\\", {{0x2b, '\\'}}},
      {"|", {{0x2b, '|'}}}, {",", {{0x33, ','}}}, {".", {{0x34, '.'}}},
      {"/", {{0x35, '/'}}}, {"?", {{0x35, '?'}}}, {"tF", {{0x14, 't'}, {0x21, 'F'}}},
  });
}

TEST(KeyDecoderBytes, BothCharactersOfAKeyShareItsScanCode) {
  const std::string_view lower = "`1234567890-=qwertyuiop[]\\asdfghjkl;'zxcvbnm,./";
  const std::string_view upper = "~!@#$%^&*()_+QWERTYUIOP{}|ASDFGHJKL:\"ZXCVBNM<>?";
  ASSERT_EQ(lower.size(), upper.size());
  for (std::size_t i = 0; i < lower.size(); ++i) {
    SCOPED_TRACE((std::string{lower[i], upper[i]}));
    const Keys a = decode_now(lower.substr(i, 1));
    const Keys b = decode_now(upper.substr(i, 1));
    ASSERT_EQ(a.size(), 1u);
    ASSERT_EQ(b.size(), 1u);
    EXPECT_EQ(a[0].scan, b[0].scan);
    EXPECT_NE(a[0].scan, 0);
    EXPECT_EQ(a[0].ch, static_cast<std::uint8_t>(lower[i]));
    EXPECT_EQ(b[0].ch, static_cast<std::uint8_t>(upper[i]));
  }
}

TEST(KeyDecoderAlt, EscThenAKeyIsAltWithThatKey) {
  expect_decodes({
      {"\x1bt", {{0x14, 0}}},
      {"\x1bT", {{0x14, 0}}},
      {"\x1b"
       "f",
       {{0x21, 0}}},
      {"\x1b"
       "c",
       {{0x2e, 0}}},
      {"\x1bn", {{0x31, 0}}},
      {"\x1bN", {{0x31, 0}}},  // not taken as SS2: terminals never send it
      {"\x1b"
       "1",
       {{0x78, 0}}},
      {"\x1b"
       "9",
       {{0x80, 0}}},
      {"\x1b"
       "0",
       {{0x81, 0}}},
      {"\x1b-", {{0x82, 0}}},
      {"\x1b=", {{0x83, 0}}},
      {"\x1b!", {{0x78, 0}}},  // Alt+Shift+1 is still the 1 key's Alt code
      {"\x1b;", {{0x27, 0}}},
      {"\x1b/", {{0x35, 0}}},
      {"\x1b ", {{0x39, ' '}}},
      {"\x1b\x7f", {{0x0e, 0}}},  // Alt+Backspace, not Esc (which would quit)
      {"\x1b\x0d", {{0x1c, 0}}},
      {"\x1b\x09", {{0xa5, 0}}},
  });
}

TEST(KeyDecoderAlt, EscThenAByteThatTakesNoAltIsEscAndThatByte) {
  expect_decodes({
      {"\x1b\x01", {kEsc, {0x1e, 0x01}}},
      {"\x1b\x0e", {kEsc, {0x31, 0x0e}}},
      {"\x1b\xc3\xa9", {kEsc, {0x00, 0x82}}},
      {"\x1b\x1bx", {kEsc, {0x2d, 0}}},
      {"\x1b\x1b\x1b[A", {kEsc, {0x98, 0}}},
  });
}

TEST(KeyDecoderTerminals, XtermAndVteNormalCursorMode) {
  expect_decodes({
      {"\x1b[A", {kUp}},         {"\x1b[B", {kDown}},       {"\x1b[C", {kRight}},
      {"\x1b[D", {kLeft}},       {"\x1b[H", {kHome}},       {"\x1b[F", {kEnd}},
      {"\x1b[E", {{0x4c, 0}}},   {"\x1b[2~", {kIns}},       {"\x1b[3~", {kDel}},
      {"\x1b[5~", {kPgUp}},      {"\x1b[6~", {kPgDn}},      {"\x1bOP", {{0x3b, 0}}},
      {"\x1bOQ", {{0x3c, 0}}},   {"\x1bOR", {{0x3d, 0}}},   {"\x1bOS", {{0x3e, 0}}},
      {"\x1b[15~", {{0x3f, 0}}}, {"\x1b[17~", {{0x40, 0}}}, {"\x1b[18~", {{0x41, 0}}},
      {"\x1b[19~", {{0x42, 0}}}, {"\x1b[20~", {{0x43, 0}}}, {"\x1b[21~", {{0x44, 0}}},
      {"\x1b[23~", {{0x85, 0}}}, {"\x1b[24~", {{0x86, 0}}}, {"\x1b[Z", {{0x0f, 0}}},
  });
}

TEST(KeyDecoderTerminals, ApplicationCursorAndKeypadModes) {
  expect_decodes({
      {"\x1bOA", {kUp}},
      {"\x1bOB", {kDown}},
      {"\x1bOC", {kRight}},
      {"\x1bOD", {kLeft}},
      {"\x1bOH", {kHome}},
      {"\x1bOF", {kEnd}},
      {"\x1bOM", {kEnter}},
      {"\x1bOp", {{0x0b, '0'}}},  // keypad digits are the top-row digits in either mode
      {"\x1bOq", {{0x02, '1'}}},
      {"\x1bOy", {{0x0a, '9'}}},
      {"\x1bOn", {{0x34, '.'}}},
      {"\x1bOk", {{0x0d, '+'}}},
      {"\x1bOm", {{0x0c, '-'}}},
      {"\x1bOj", {{0x09, '*'}}},
      {"\x1bOo", {{0x35, '/'}}},
  });
}

// An arrow key whole at the front of the input is cut on a short path; after any other byte
// it goes through the general parser. Both give the same keys, whatever follows.
TEST(KeyDecoderTerminals, ArrowKeysGiveTheSameKeysOnEitherPath) {
  const std::pair<char, Key> arrows[] = {{'A', kUp}, {'B', kDown}, {'C', kRight}, {'D', kLeft}};
  const std::string_view tails[] = {
      "",     "z",     "\x1b[B",   "\x1bOA",     "\x1b[1;5A",
      "\x1b", "\x1b[", "\xc3\xa9", "\x1b\x1b[A", "\x1b[200~\x1b[B\x1b[201~z"};
  for (const std::string_view intro : {"\x1b[", "\x1bO"}) {
    for (const auto& [final, key] : arrows) {
      for (const std::string_view tail : tails) {
        const std::string rest = std::string(intro) + final + std::string(tail);
        SCOPED_TRACE(shown(rest));
        const Keys short_path = decode_now(rest);
        Keys general = decode_now("z" + rest);
        ASSERT_FALSE(general.empty());
        EXPECT_EQ(general.front(), kZ);
        general.erase(general.begin());
        EXPECT_EQ(short_path, general);
        ASSERT_FALSE(short_path.empty());
        EXPECT_EQ(short_path.front(), key);
      }
    }
  }
}

TEST(KeyDecoderTerminals, XtermModifiersGivePcCombinationCodes) {
  expect_decodes({
      {"\x1b[1;2A", {kUp}},  // Shift with a cursor key is the plain key
      {"\x1b[1;2H", {kHome}},      {"\x1b[3;2~", {kDel}},       {"\x1b[1;5A", {{0x8d, 0}}},
      {"\x1b[1;5B", {{0x91, 0}}},  {"\x1b[1;5C", {{0x74, 0}}},  {"\x1b[1;5D", {{0x73, 0}}},
      {"\x1b[1;5H", {{0x77, 0}}},  {"\x1b[1;5F", {{0x75, 0}}},  {"\x1b[5;5~", {{0x84, 0}}},
      {"\x1b[6;5~", {{0x76, 0}}},  {"\x1b[2;5~", {{0x92, 0}}},  {"\x1b[3;5~", {{0x93, 0}}},
      {"\x1b[1;3A", {{0x98, 0}}},  {"\x1b[1;3B", {{0xa0, 0}}},  {"\x1b[1;3C", {{0x9d, 0}}},
      {"\x1b[1;3D", {{0x9b, 0}}},  {"\x1b[1;3H", {{0x97, 0}}},  {"\x1b[1;3F", {{0x9f, 0}}},
      {"\x1b[5;3~", {{0x99, 0}}},  {"\x1b[6;3~", {{0xa1, 0}}},  {"\x1b[2;3~", {{0xa2, 0}}},
      {"\x1b[3;3~", {{0xa3, 0}}},  {"\x1b[1;7A", {{0x98, 0}}},  // Ctrl+Alt: Alt wins
      {"\x1b[1;9A", {{0x98, 0}}},                               // meta counts as Alt
      {"\x1b[1;2P", {{0x54, 0}}},  {"\x1b[1;5P", {{0x5e, 0}}},  {"\x1b[1;3P", {{0x68, 0}}},
      {"\x1b[1;6S", {{0x61, 0}}},  // Ctrl+Shift: Ctrl wins
      {"\x1bO2P", {{0x54, 0}}},    // modifier inside SS3, as older terminals send it
      {"\x1bO5A", {{0x8d, 0}}},    {"\x1b[15;2~", {{0x58, 0}}}, {"\x1b[21;2~", {{0x5d, 0}}},
      {"\x1b[15;5~", {{0x62, 0}}}, {"\x1b[21;5~", {{0x67, 0}}}, {"\x1b[15;3~", {{0x6c, 0}}},
      {"\x1b[21;3~", {{0x71, 0}}}, {"\x1b[23;2~", {{0x87, 0}}}, {"\x1b[24;2~", {{0x88, 0}}},
      {"\x1b[23;5~", {{0x89, 0}}}, {"\x1b[24;5~", {{0x8a, 0}}}, {"\x1b[23;3~", {{0x8b, 0}}},
      {"\x1b[24;3~", {{0x8c, 0}}},
  });
}

TEST(KeyDecoderTerminals, Rxvt) {
  expect_decodes({
      {"\x1b[7~", {kHome}},
      {"\x1b[8~", {kEnd}},
      {"\x1b[11~", {{0x3b, 0}}},
      {"\x1b[12~", {{0x3c, 0}}},
      {"\x1b[13~", {{0x3d, 0}}},
      {"\x1b[14~", {{0x3e, 0}}},
      {"\x1b[a", {kUp}},  // shifted arrows
      {"\x1b[b", {kDown}},
      {"\x1b[c", {kRight}},
      {"\x1b[d", {kLeft}},
      {"\x1bOa", {{0x8d, 0}}},  // Ctrl arrows
      {"\x1bOb", {{0x91, 0}}},
      {"\x1bOc", {{0x74, 0}}},
      {"\x1bOd", {{0x73, 0}}},
      {"\x1b[2$", {kIns}},  // '$' Shift, '^' Ctrl, '@' Ctrl+Shift
      {"\x1b[8$", {kEnd}},
      {"\x1b[7^", {{0x77, 0}}},
      {"\x1b[3^", {{0x93, 0}}},
      {"\x1b[5^", {{0x84, 0}}},
      {"\x1b[6^", {{0x76, 0}}},
      {"\x1b[11^", {{0x5e, 0}}},
      {"\x1b[21@", {{0x67, 0}}},
      {"\x1b[23$", {{0x87, 0}}},
      {"\x1b[24^", {{0x8a, 0}}},
      {"\x1b[25~", {{0x56, 0}}},  // Shift+F3 .. Shift+F10
      {"\x1b[26~", {{0x57, 0}}},
      {"\x1b[28~", {{0x58, 0}}},
      {"\x1b[29~", {{0x59, 0}}},
      {"\x1b[31~", {{0x5a, 0}}},
      {"\x1b[34~", {{0x5d, 0}}},
      {"\x1b[25^", {{0x60, 0}}},
      {"\x1b\x1b[A", {{0x98, 0}}},  // Alt sends ESC before the key's sequence
      {"\x1b\x1b[5~", {{0x99, 0}}},
      {"\x1b\x1bOd", {{0x9b, 0}}},
      {"\x1b\x1b[11~", {{0x68, 0}}},
  });
}

TEST(KeyDecoderTerminals, LinuxConsole) {
  expect_decodes({
      {"\x1b[[A", {{0x3b, 0}}},
      {"\x1b[[B", {{0x3c, 0}}},
      {"\x1b[[C", {{0x3d, 0}}},
      {"\x1b[[D", {{0x3e, 0}}},
      {"\x1b[[E", {{0x3f, 0}}},
      {"\x1b[17~", {{0x40, 0}}},
      {"\x1b[1~", {kHome}},
      {"\x1b[4~", {kEnd}},
      {"\x1b[G", {{0x4c, 0}}},
      {"\x1b[A\x1b[B", {kUp, kDown}},
  });
}

TEST(KeyDecoderTerminals, TmuxAndScreen) {
  expect_decodes({
      {"\x1b[1~", {kHome}},
      {"\x1b[4~", {kEnd}},
      {"\x1bOA", {kUp}},
      {"\x1b[A", {kUp}},
      {"\x1b[1;5D", {{0x73, 0}}},
      {"\x1bOP", {{0x3b, 0}}},
      {"\x1b[1;2P", {{0x54, 0}}},
      {"\x1b[5~\x1b[6~q", {kPgUp, kPgDn, {0x10, 'q'}}},
      {"\x1bt\x1bOB", {{0x14, 0}, kDown}},
  });
}

// Each sequence is consumed whole: nothing comes of it, and the probe typed after it
// comes out as itself.
TEST(KeyDecoderUnknown, CompleteUnknownSequencesAreDroppedWhole) {
  const std::vector<std::string_view> sequences = {
      "\x1b[I",              // focus in
      "\x1b[O",              // focus out
      "\x1b[201~",           // a paste's end mark with no paste
      "\x1b[M !!",           // X10 mouse report
      "\x1b[M\xff\x80\x1b",  // with raw bytes that would otherwise start keys
      "\x1b[<0;12;5M",       // SGR mouse press
      "\x1b[<0;12;5m",       // and release
      "\x1b[32;10;5M",       // urxvt mouse
      "\x1b[25;80R",         // a cursor position report
      "\x1b[?1;2c",          // a device attributes reply
      "\x1b[>0;1;0c",
      "\x1b[?2026;2$y",  // a mode report: '$' is an intermediate here
      "\x1b[99~",        // an unknown key number
      "\x1b[1;2;3A",     // too many parameters
      "\x1b[1:5A",       // sub-parameters
      "\x1b[57376u",     // F13 in the keyboard protocol
      "\x1b[97;5:3u",    // a key's release
      "\x1b[u",          // restore the cursor, never a key
      "\x1b[?1u",        // replies to the start-up queries
      "\x1b[?2026;2$y",
      "\x1b[27;5;9~",
      "\x1b[ q",
      "\x1b[x",
      "\x1bOz",
      "\x1b[[Z",
  };
  for (const std::string_view s : sequences) {
    SCOPED_TRACE(shown(s));
    KeyDecoder d;
    d.feed(bytes(s), Millis{0});
    d.feed(bytes("z"), Millis{1});
    EXPECT_EQ(take_all(d, Millis{1}), Keys{kZ});
    EXPECT_FALSE(d.deadline().has_value());
  }
}

// Between the paste marks every character is typed text with no key, so that nothing in it
// runs a command; line breaks and other controls are left out.
TEST(KeyDecoderPaste, APasteIsTypedTextWithoutControls) {
  expect_decodes({
      {"\x1b[200~ab\x1b[201~", {{0x00, 'a'}, {0x00, 'b'}}},
      {"\x1b[200~t\r\nx\ty\x7f\x1b\x03\x1b[201~z", {{0x00, 't'}, {0x00, 'x'}, {0x00, 'y'}, kZ}},
      // An arrow's bytes in a paste are text: ESC left out, the rest typed.
      {"\x1b[200~\x1b[A\x1b[201~", {{0x00, '['}, {0x00, 'A'}}},
      {"\x1b[200~\xe2\x86\x90\xc3\xa9\x1b[201~", {{0x00, 0x1b}, {0x00, 0x82}}},
      {"\x1b[200~\x1b[201~\x1b[A", {kUp}},
  });
}

TEST(KeyDecoderPaste, TheEndMarkSplitAcrossReadsStillEndsIt) {
  const std::string_view end = "\x1b[201~";
  for (std::size_t cut = 1; cut < end.size(); ++cut) {
    SCOPED_TRACE(cut);
    KeyDecoder d;
    d.feed(bytes("\x1b[200~a"), Millis{0});
    d.feed(bytes(end.substr(0, cut)), Millis{0});
    EXPECT_EQ(take_all(d, Millis{0}), (Keys{{0x00, 'a'}}));
    d.feed(bytes(std::string(end.substr(cut)) + "t"), Millis{5});
    EXPECT_EQ(take_all(d, Millis{5}), (Keys{{0x14, 't'}}));
  }
}

TEST(KeyDecoderPaste, APasteWithoutItsEndMarkEndsWhenTheInputGoesQuiet) {
  KeyDecoder d;
  d.feed(bytes("\x1b[200~a"), Millis{0});
  EXPECT_EQ(take_all(d, Millis{0}), (Keys{{0x00, 'a'}}));
  EXPECT_EQ(take_all(d, Millis{0}), Keys{});
  EXPECT_EQ(d.deadline(), KeyDecoder::kPasteGap);
  EXPECT_EQ(take_all(d, KeyDecoder::kPasteGap), Keys{});
  EXPECT_FALSE(d.deadline().has_value());
  d.feed(bytes("\x1b[27u"), KeyDecoder::kPasteGap);  // Esc quits again
  EXPECT_EQ(take_all(d, KeyDecoder::kPasteGap), Keys{kEsc});
}

// The progressive keyboard protocol's CSI code ; modifiers u, with its disambiguate flag:
// Esc is a sequence of its own and needs no wait.
TEST(KeyDecoderProtocol, KeysGiveTheirPcCodes) {
  expect_decodes({
      {"\x1b[27u", {kEsc}},
      {"\x1b[27;3u", {{0x01, 0}}},  // Alt+Esc
      {"\x1b[13u", {kEnter}},
      {"\x1b[13;5u", {{0x1c, 0x0a}}},
      {"\x1b[13;3u", {{0x1c, 0}}},
      {"\x1b[9u", {{0x0f, 0x09}}},
      {"\x1b[9;2u", {{0x0f, 0}}},
      {"\x1b[127u", {{0x0e, 0x08}}},
      {"\x1b[127;5u", {{0x0e, 0x7f}}},
      {"\x1b[127;3u", {{0x0e, 0}}},
      {"\x1b[116;5u", {{0x14, 0x14}}},   // Ctrl+T
      {"\x1b[116;3u", {{0x14, 0}}},      // Alt+T
      {"\x1b[116;7u", {{0x14, 0}}},      // Ctrl+Alt+T: Alt wins
      {"\x1b[116;6u", {{0x14, 0x14}}},   // Ctrl+Shift+T
      {"\x1b[104;5u", {{0x23, 0x08}}},   // Ctrl+H, not Backspace's key
      {"\x1b[91;5u", {{0x1a, 0x1b}}},    // Ctrl+[
      {"\x1b[49;3u", {{0x78, 0}}},       // Alt+1
      {"\x1b[116;33u", {{0x14, 0}}},     // Meta counts as Alt
      {"\x1b[116;69u", {{0x14, 0x14}}},  // Caps Lock changes nothing
      {"\x1b[97;2u", {{0x1e, 'A'}}},
      {"\x1b[57399u", {{0x0b, '0'}}},  // the keypad: digits as on the top row
      {"\x1b[57414u", {kEnter}},
      {"\x1b[57413u", {{0x0d, '+'}}},
      {"\x1b[57419u", {kUp}},
      {"\x1b[57419;5u", {{0x8d, 0}}},
      {"\x1b[57422u", {kPgDn}},
      {"\x1b[57427u", {{0x4c, 0}}},
      {"\x1b[27;1:1u", {kEsc}},
      {"\x1b[27;1:2u", {kEsc}},  // press, repeat
      {"\x1b[27;1:3u", {}},      // release
  });
}

// Replies to the start-up queries are recorded and are no keys, wherever they come.
TEST(KeyDecoderReports, RepliesAreRecordedAndGiveNoKey) {
  KeyDecoder d;
  EXPECT_EQ(d.reports(), TerminalReports{});
  d.feed(bytes("a\x1b[?1u"), Millis{0});
  d.feed(bytes("\x1b[?2026;2$"), Millis{0});
  d.feed(bytes("yb\x1b[?62;22c"), Millis{0});
  EXPECT_EQ(take_all(d, Millis{0}), (Keys{{0x1e, 'a'}, {0x30, 'b'}}));
  EXPECT_EQ(d.reports().keyboard_flags, 1);
  EXPECT_EQ(d.reports().synchronized_output_mode, 2);
  EXPECT_TRUE(d.reports().synchronized_output());
  EXPECT_TRUE(d.reports().device_attributes);

  KeyDecoder none;  // a terminal that knows neither query answers only the last
  none.feed(bytes("\x1b[?2026;0$y\x1b[?1;2c"), Millis{0});
  EXPECT_EQ(take_all(none, Millis{0}), Keys{});
  EXPECT_FALSE(none.reports().keyboard_flags.has_value());
  EXPECT_FALSE(none.reports().synchronized_output());
  EXPECT_TRUE(none.reports().device_attributes);
}

TEST(KeyDecoderReports, SecondaryAttributesAndTheVersionAreRecorded) {
  KeyDecoder d;
  d.feed(bytes("a\x1b[>84;0;0c\x1bP>|tmux 3.3a\x1b\\b"), Millis{0});
  EXPECT_EQ(take_all(d, Millis{0}), (Keys{{0x1e, 'a'}, {0x30, 'b'}}));
  EXPECT_EQ(d.reports().secondary_attributes, (std::vector<int>{84, 0, 0}));
  EXPECT_EQ(d.reports().terminal_version, "tmux 3.3a");
  EXPECT_FALSE(d.reports().device_attributes);

  KeyDecoder other;  // another DCS, or a version cut off at the string's cap, is no version
  other.feed(bytes("\x1bP1$r0m\x1b\\\x1b[>1;4000;29c"), Millis{0});
  other.feed(bytes("\x1bP>|" + std::string(KeyTokenizer::kMaxString, 'x') + "\x07"), Millis{0});
  EXPECT_EQ(take_all(other, Millis{0}), Keys{});
  EXPECT_FALSE(other.reports().terminal_version.has_value());
  EXPECT_EQ(other.reports().secondary_attributes, (std::vector<int>{1, 4000, 29}));
}

TEST(KeyDecoderReports, StatusAnswersAreCountedAndGiveNoKey) {
  KeyDecoder d;
  d.feed(bytes("\x1b[0na\x1b[0n\x1b[3n\x1b[0;1n"), Millis{0});  // only CSI 0 n is "fine"
  EXPECT_EQ(take_all(d, Millis{0}), (Keys{{0x1e, 'a'}}));
  EXPECT_EQ(d.status_answers(), 2);
}

// OSC, DCS, SOS, PM and APC strings, as late replies to another program or in an
// unbracketed paste: dropped whole, so none of their bytes becomes a key.
TEST(KeyDecoderStrings, StringsAreDroppedWholeUpToTheirEnd) {
  expect_decodes({
      {"\x1b]0;find this title\x07z", {kZ}},                    // OSC ended by BEL
      {"\x1b]0;notes\x1b\\z", {kZ}},                            // and by ST
      {"\x1bP>|xterm(390)\x1b\\z", {kZ}},                       // DCS
      {"\x1bXsos\x1b\\z", {kZ}},                                // SOS
      {"\x1b^pm\x07z", {kZ}},                                   // PM
      {"\x1b_Gi=31;OK\x1b\\z", {kZ}},                           // APC
      {"\x1b]\x07z", {kZ}},                                     // empty
      {"\x1b]52;c;\x01\x0d\xc3\xa9\x9c\x07z", {kZ}},            // controls, UTF-8, a C1 byte inside
      {"\x1b]8;;" + std::string(5000, 'u') + "\x1b\\z", {kZ}},  // past the cap
      // ESC and anything but '\\' cuts a string short and begins a key of its own.
      {"\x1b]0;title\x1b[Az", {kUp, kZ}},
      {"\x1bPq#0\x1bOBz", {kDown, kZ}},
      // A meta-prefix ESC before a string is an Esc of its own.
      {"\x1b\x1b]0;t\x07z", {kEsc, kZ}},
  });
}

TEST(KeyDecoderStrings, AStringSplitIntoSingleBytesIsStillDropped) {
  const std::string_view s = "\x1b]0;a\x1b\\z\x1bP>|v1\x07";
  KeyDecoder d;
  Keys got;
  for (std::size_t i = 0; i < s.size(); ++i) {
    d.feed(bytes(s.substr(i, 1)), Millis{0});
    for (const Key& k : take_all(d, Millis{0})) got.push_back(k);
  }
  EXPECT_EQ(got, Keys{kZ});
  EXPECT_EQ(d.reports().terminal_version, "v1");
  EXPECT_FALSE(d.deadline().has_value());
}

TEST(KeyDecoderStrings, AnUnendedStringEndsWhenTheInputGoesQuiet) {
  // Text with nothing held waits out the paste gap, and each byte of text starts it again;
  // a trailing ESC, which might begin ST, waits for the Esc wait only. Either way the
  // string is over and the next key is itself.
  struct Unended {
    std::string_view bytes;
    Millis wait;
  };
  for (const Unended& u :
       {Unended{"\x1b]0;title", KeyDecoder::kPasteGap},
        Unended{"\x1bP>|xterm", KeyDecoder::kPasteGap}, Unended{"\x1b_text\x1b", kWait}}) {
    SCOPED_TRACE(shown(u.bytes));
    KeyDecoder d;
    d.feed(bytes(u.bytes), Millis{0});
    EXPECT_EQ(take_all(d, Millis{0}), Keys{});
    EXPECT_EQ(d.deadline(), u.wait);
    Millis quiet = u.wait;
    if (u.wait == KeyDecoder::kPasteGap) {
      d.feed(bytes("z"), u.wait - Millis{1});  // still inside: text of the string
      EXPECT_EQ(take_all(d, u.wait - Millis{1}), Keys{});
      quiet += u.wait - Millis{1};
      EXPECT_EQ(d.deadline(), quiet);
    }
    EXPECT_EQ(take_all(d, quiet - Millis{1}), Keys{});
    EXPECT_TRUE(d.deadline().has_value());
    EXPECT_EQ(take_all(d, quiet), Keys{});
    EXPECT_FALSE(d.deadline().has_value());
    EXPECT_FALSE(d.reports().terminal_version.has_value());
    d.feed(bytes("z"), quiet);
    EXPECT_EQ(take_all(d, quiet), Keys{kZ});
  }
}

TEST(KeyDecoderStrings, AnIntroducerAloneIsStillAnAltKey) {
  // Typed alone, Alt+] and Alt+Shift+P send what begins a string; the wait settles them.
  for (const auto& [typed, key] :
       {std::pair{"\x1b]", Key{0x1b, 0}}, std::pair{"\x1bP", Key{0x19, 0}},
        std::pair{"\x1b_", Key{0x82, 0}}}) {
    SCOPED_TRACE(shown(typed));
    KeyDecoder d;
    d.feed(bytes(typed), Millis{0});
    EXPECT_EQ(take_all(d, Millis{0}), Keys{});
    EXPECT_EQ(take_all(d, kWait), Keys{key});
  }
}

TEST(KeyDecoderUnknown, ABrokenSequenceIsDroppedAndTheByteThatBrokeItDecoded) {
  expect_decodes({
      {"\x1b[1;5\x1b[A", {kUp}},
      {"\x1b[12\x0d", {kEnter}},
      {"\x1bO5\x7f", {{0x0e, 0x08}}},
      {"\x1b[[\x0d", {kEnter}},
      {"\x1b[\x0d", {{0x1a, 0}, kEnter}},  // a bare ESC [ is Alt+[
      {"\x1bO\x01", {{0x18, 0}, {0x1e, 0x01}}},
  });
}

TEST(KeyDecoderUtf8, CharactersBecomeTheirCodePageByte) {
  expect_decodes({
      {"\xc3\xa9", {{0x00, 0x82}}},      // é
      {"\xc3\xbc", {{0x00, 0x81}}},      // ü
      {"\xc3\x89", {{0x00, 0x90}}},      // É
      {"\xce\xb1", {{0x00, 0xe0}}},      // α
      {"\xe2\x96\x91", {{0x00, 0xb0}}},  // ░
      {"\xe2\x82\xac", {}},              // € is not in the code page
      {"\xf0\x9f\x98\x80", {}},          // nor is an emoji
      {"\xc2\x9b", {}},                  // U+009B, a C1 control, is no key
      {"a\xc3\xa9z", {{0x1e, 'a'}, {0x00, 0x82}, kZ}},
      // Glyphs whose code page byte is a control code are typed characters, with no key:
      // never Esc, Enter or Backspace.
      {"\xe2\x86\x90", {{0x00, 0x1b}}},  // ←
      {"\xe2\x99\xaa", {{0x00, 0x0d}}},  // ♪
      {"\xe2\x97\x98", {{0x00, 0x08}}},  // ◘
  });
}

TEST(KeyDecoderUtf8, MalformedBytesAreDroppedWithoutLosingWhatFollows) {
  expect_decodes({
      {"\x80z", {kZ}},                   // stray continuation
      {"\xffz", {kZ}},                   // never in UTF-8
      {"\xc3z", {kZ}},                   // lead without its continuation
      {"\xe2\x82z", {kZ}},               // cut short
      {"\xc0\xafz", {kZ}},               // overlong '/'
      {"\xe0\x80\xafz", {kZ}},           // overlong, three bytes
      {"\xed\xa0\x80z", {kZ}},           // a surrogate
      {"\xf4\x90\x80\x80z", {kZ}},       // past U+10FFFF
      {"\xc3\x1b[A", {kUp}},             // the sequence that cut it short survives
      {"\xc3\xc3\xa9", {{0x00, 0x82}}},  // a lead that cuts a lead short starts afresh
  });
}

TEST(KeyDecoderWait, ALoneEscIsEscOnceTheWaitHasPassed) {
  const Millis t{1000};
  KeyDecoder d;
  EXPECT_FALSE(d.deadline().has_value());
  d.feed(bytes("\x1b"), t);
  EXPECT_EQ(d.deadline(), t + kWait);
  EXPECT_FALSE(d.next(t).has_value());
  EXPECT_FALSE(d.next(t + kWait - Millis{1}).has_value());
  EXPECT_EQ(d.next(t + kWait), kEsc);
  EXPECT_FALSE(d.deadline().has_value());
  EXPECT_FALSE(d.next(t + kWait).has_value());
}

TEST(KeyDecoderWait, AKeyJustInsideTheWaitIsAltJustOutsideItIsEscThenTheKey) {
  const Millis t{500};
  {
    KeyDecoder d;
    d.feed(bytes("\x1b"), t);
    d.feed(bytes("t"), t + kWait - Millis{1});
    EXPECT_EQ(take_all(d, t + kWait - Millis{1}), (Keys{{0x14, 0}}));
  }
  {
    // The engine asked and the wait passed before the next byte: Esc, then the key.
    KeyDecoder d;
    d.feed(bytes("\x1b"), t);
    EXPECT_EQ(take_all(d, t), Keys{});
    EXPECT_EQ(take_all(d, t + kWait), Keys{kEsc});
    d.feed(bytes("t"), t + kWait);
    EXPECT_EQ(take_all(d, t + kWait), (Keys{{0x14, 't'}}));
  }
}

// The wait starts when the engine asks with nothing left to read, not when the bytes were
// read: a busy engine finds the rest of the key queued behind the ESC.
TEST(KeyDecoderWait, TheWaitStartsWhenTheEngineAsks) {
  const Millis t{500};
  {
    // 1000 C presses and an arrow's ESC in one read; the engine takes the Cs for 30 ms.
    KeyDecoder d;
    d.feed(bytes(std::string(1000, 'C') + "\x1b"), t);
    // The engine takes the Cs for twice the wait; the rest of the arrow is queued by then.
    const Millis busy = 2 * kWait;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(d.next(t + busy * i / 1000), (Key{0x2e, 'C'}));
    d.feed(bytes("[B"), t + busy);
    EXPECT_EQ(take_all(d, t + busy), Keys{kDown});
  }
  {
    // Bytes that were queued long before the engine asked are one key with what follows.
    KeyDecoder d;
    d.feed(bytes("\x1b"), t);
    d.feed(bytes("t"), t + 5 * kWait);
    EXPECT_EQ(take_all(d, t + 5 * kWait), (Keys{{0x14, 0}}));
  }
  {
    // Asked at once, the lone ESC is Esc when the wait has passed since the ask.
    KeyDecoder d;
    d.feed(bytes("\x1b"), t);
    EXPECT_EQ(take_all(d, t + 2 * kWait), Keys{});
    EXPECT_EQ(d.deadline(), t + 3 * kWait);
    EXPECT_EQ(take_all(d, t + 3 * kWait - Millis{1}), Keys{});
    EXPECT_EQ(take_all(d, t + 3 * kWait), Keys{kEsc});
  }
}

TEST(KeyDecoderWait, EscEscIsTwoEscsAfterTheWait) {
  KeyDecoder d;
  d.feed(bytes("\x1b\x1b"), Millis{0});
  EXPECT_EQ(take_all(d, Millis{0}), Keys{});
  EXPECT_EQ(take_all(d, kWait - Millis{1}), Keys{});
  EXPECT_EQ(take_all(d, kWait), (Keys{kEsc, kEsc}));
}

TEST(KeyDecoderWait, HeldEscKeyGivesAnEscForEveryByte) {
  KeyDecoder d;
  d.feed(bytes(std::string(50, '\x1b')), Millis{0});
  const Keys at_once = take_all(d, Millis{0});
  const Keys later = take_all(d, kWait);
  EXPECT_EQ(at_once.size() + later.size(), 50u);
  EXPECT_EQ(later, (Keys{kEsc, kEsc}));  // the last two wait: ESC ESC may start an Alt key
}

TEST(KeyDecoderWait, StalledSequencesAreSettled) {
  struct Stall {
    std::string_view bytes;
    Keys keys;
  };
  const std::vector<Stall> stalls = {
      {"\x1b[1;5", {}},  // an unfinished sequence is dropped whole
      {"\x1b[<0;12", {}},     {"\x1b[M!", {}},
      {"\x1b[[", {}},         {"\x1b[", {{0x1a, 0}}},  // the bare introducers are Alt keys
      {"\x1bO", {{0x18, 0}}}, {"\x1b\x1b[", {kEsc, {0x1a, 0}}},
      {"\xe2\x82", {}},       {"t\x1b[1", {{0x14, 't'}}},
  };
  for (const Stall& s : stalls) {
    SCOPED_TRACE(shown(s.bytes));
    KeyDecoder d;
    d.feed(bytes(s.bytes), Millis{0});
    EXPECT_EQ(d.deadline(), kWait);
    Keys early = take_all(d, Millis{0});
    for (const Key& k : take_all(d, kWait - Millis{1})) early.push_back(k);
    Keys all = early;
    for (const Key& k : take_all(d, kWait)) all.push_back(k);
    EXPECT_EQ(all, s.keys);
    EXPECT_FALSE(d.deadline().has_value());
    d.feed(bytes("z"), kWait + Millis{5});
    EXPECT_EQ(take_all(d, kWait + Millis{5}), Keys{kZ});
  }
}

TEST(KeyDecoderWait, TheWaitRunsFromTheLatestByte) {
  // Bytes 20 ms apart: the whole key takes longer than the wait but never stalls.
  KeyDecoder d;
  const std::string_view key = "\x1b[1;5A";
  Millis t{0};
  for (std::size_t i = 0; i < key.size(); ++i, t += Millis{20}) {
    d.feed(bytes(key.substr(i, 1)), t);
    EXPECT_EQ(d.deadline(), i + 1 < key.size() ? std::optional(t + kWait) : std::nullopt);
    if (i + 1 < key.size()) {
      EXPECT_FALSE(d.next(t + Millis{19}).has_value());
    }
  }
  EXPECT_EQ(take_all(d, t), (Keys{{0x8d, 0}}));
}

TEST(KeyDecoderSplits, KeysSplitAcrossReadsDecodeTheSame) {
  const std::vector<Case> cases = {
      {"\x1b[A", {kUp}},           {"\x1bOP", {{0x3b, 0}}},
      {"\x1b[1;5C", {{0x74, 0}}},  {"\x1b[24;3~", {{0x8c, 0}}},
      {"\x1b[[C", {{0x3d, 0}}},    {"\x1b[2$", {kIns}},
      {"\x1b\x1b[B", {{0xa0, 0}}}, {"\x1b[M !!z", {kZ}},
      {"\x1bn", {{0x31, 0}}},      {"\xe2\x96\x91", {{0x00, 0xb0}}},
  };
  for (const Case& c : cases) {
    for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
      SCOPED_TRACE(shown(c.bytes.substr(0, cut)) + " | " + shown(c.bytes.substr(cut)));
      KeyDecoder d;
      d.feed(bytes(c.bytes.substr(0, cut)), Millis{100});
      Keys got = take_all(d, Millis{100});
      d.feed(bytes(c.bytes.substr(cut)), Millis{100} + kWait - Millis{1});
      for (const Key& k : take_all(d, Millis{100} + kWait - Millis{1})) got.push_back(k);
      EXPECT_EQ(got, c.keys);
      EXPECT_FALSE(d.deadline().has_value());
    }
  }
}

TEST(KeyDecoderFloods, OverLongSequencesAreSwallowedWhole) {
  std::string params;
  for (int i = 0; i < 1000; ++i) params += "1;";
  struct Flood {
    std::string bytes;
    Keys keys;
  };
  const std::vector<Flood> cases = {
      {"\x1b[" + params + "A" + "z", {kZ}},
      {"\x1b[" + params + "\x0d", {kEnter}},  // a control byte ends it and counts
      {"\x1bO" + params + "Pz", {kZ}},
      {"\x1b[<" + params + "M\x1b[B", {kDown}},
  };
  for (const Flood& c : cases) {
    SCOPED_TRACE(shown(c.bytes.substr(0, 8)));
    // In one read, and in reads of three bytes: the same either way.
    EXPECT_EQ(decode_now(c.bytes), c.keys);
    KeyDecoder d;
    Keys got;
    for (std::size_t at = 0; at < c.bytes.size(); at += 3) {
      d.feed(bytes(c.bytes.substr(at, 3)), Millis{0});
      for (const Key& k : take_all(d, Millis{0})) got.push_back(k);
    }
    EXPECT_EQ(got, c.keys);
    EXPECT_FALSE(d.deadline().has_value());
  }
}

TEST(KeyDecoderFloods, SwallowingEndsWhenTheInputStalls) {
  KeyDecoder d;
  d.feed(bytes("\x1b[" + std::string(100, '5')), Millis{0});
  EXPECT_EQ(take_all(d, Millis{0}), Keys{});
  EXPECT_EQ(take_all(d, kWait), Keys{});
  EXPECT_FALSE(d.deadline().has_value());
  d.feed(bytes("5z"), kWait + Millis{1});  // typed later: these are keys again
  EXPECT_EQ(take_all(d, kWait + Millis{1}), (Keys{{0x06, '5'}, kZ}));
}

TEST(KeyDecoderFloods, GarbageBytesGiveNoKeysAndLeaveTheNextKeyIntact) {
  std::string garbage;
  for (int i = 0; i < 3000; ++i) garbage += static_cast<char>(0x80 + i % 64);  // continuations
  garbage += std::string(500, '\xff');
  EXPECT_EQ(decode_now(garbage + "\x1b[Az"), (Keys{kUp, kZ}));
}

// Random streams, biased toward the bytes that make up sequences.
std::string random_stream(std::mt19937& rng, std::size_t length) {
  static constexpr std::string_view kSequenceBytes =
      "\x1b\x1b\x1b[[O;;0123456789~$^@ABCDHFPMRSabcdjpu<?\xc3\xe2\x82\xa9";
  std::uniform_int_distribution<int> pick(0, 9);
  std::uniform_int_distribution<std::size_t> from_set(0, kSequenceBytes.size() - 1);
  std::uniform_int_distribution<int> any_byte(0, 255);
  std::string out;
  for (std::size_t i = 0; i < length; ++i) {
    out += pick(rng) < 7 ? kSequenceBytes[from_set(rng)] : static_cast<char>(any_byte(rng));
  }
  return out;
}

TEST(KeyDecoderProperties, RandomStreamsNeverHangAndAlwaysDrain) {
  std::mt19937 rng(20240611);
  for (int round = 0; round < 300; ++round) {
    const std::string stream = random_stream(rng, rng() % 400);
    SCOPED_TRACE("round " + std::to_string(round));
    KeyDecoder d;
    Millis now{0};
    std::size_t keys = 0;
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t chunk = 1 + rng() % 8;
      d.feed(bytes(std::string_view(stream).substr(at, chunk)), now);
      at += chunk;
      now += Millis{static_cast<int>(rng() % 45)};  // on either side of the wait
      keys += take_all(d, now).size();
      if (const auto due = d.deadline()) {
        ASSERT_GT(*due, now);  // else it would be settled by now
      }
    }
    if (const auto due = d.deadline()) {
      now = *due;
      keys += take_all(d, now).size();
    }
    EXPECT_FALSE(d.deadline().has_value());
    EXPECT_LE(keys, stream.size());  // every key consumes at least one byte
    // Nothing is left half-decoded: the next key comes out as itself.
    d.feed(bytes("z"), now + Millis{1});
    EXPECT_EQ(take_all(d, now + Millis{1}), Keys{kZ});
  }
}

TEST(KeyDecoderProperties, HowTheBytesAreSplitIntoReadsDoesNotMatter) {
  std::mt19937 rng(7);
  for (int round = 0; round < 300; ++round) {
    const std::string stream = random_stream(rng, rng() % 300);
    SCOPED_TRACE("round " + std::to_string(round) + ": " + shown(stream));
    KeyDecoder whole;
    whole.feed(bytes(stream), Millis{0});
    Keys expected = take_all(whole, Millis{0});
    for (const Key& k : take_all(whole, kWait)) expected.push_back(k);

    KeyDecoder split;
    Keys got;
    for (std::size_t at = 0; at < stream.size();) {
      const std::size_t chunk = 1 + rng() % 6;
      split.feed(bytes(std::string_view(stream).substr(at, chunk)), Millis{0});
      at += chunk;
      for (const Key& k : take_all(split, Millis{0})) got.push_back(k);
    }
    for (const Key& k : take_all(split, kWait)) got.push_back(k);
    ASSERT_EQ(got, expected);
  }
}

}  // namespace
}  // namespace terminal
