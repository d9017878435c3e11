// The terminal key decoder: control bytes, escape sequences and UTF-8 turned into PC keys.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_keys.h"

namespace terminal {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kEscByte = 0x1b;
constexpr console::Key kEsc = console::kEscKey;

// Longest sequence held while it waits for its final byte. Anything longer is no key
// (the longest real ones, mouse reports, stay well under it) and is swallowed instead.
constexpr std::size_t kMaxSequence = 32;

constexpr const auto& kScan = console::kUsLayout;

// A single byte below 0x80 on its own.
console::Key byte_key(std::uint8_t c) {
  switch (c) {
    case 0x00:
      return {0x03, 0x00};  // Ctrl+@, as the PC reports it
    case 0x08:
    case 0x7f:
      return {0x0e, 0x08};  // terminals send either for Backspace
    case 0x09:
      return {0x0f, 0x09};
    case 0x0a:
      return {0x1c, 0x0a};  // Ctrl+Enter
    case 0x0d:
      return {0x1c, 0x0d};
    case 0x1b:
      return kEsc;
    case 0x1c:
      return {0x2b, 0x1c};
    case 0x1d:
      return {0x1b, 0x1d};
    case 0x1e:
      return {0x07, 0x1e};
    case 0x1f:
      return {0x0c, 0x1f};
    default:
      break;
  }
  if (c < 0x1b) return {kScan['a' + c - 1], c};  // Ctrl+letter keeps the letter's key
  return {kScan[c], c};
}

// The key that ESC followed by `c` stands for, a meta-prefixed Alt key; nothing when `c`
// does not combine with Alt and the ESC is an Esc of its own.
std::optional<console::Key> alt_key(std::uint8_t c) {
  switch (c) {
    case 0x08:
    case 0x7f:
      return console::Key{0x0e, 0x00};
    case 0x09:
      return console::Key{0xa5, 0x00};
    case 0x0d:
      return console::Key{0x1c, 0x00};
    case ' ':
      return console::Key{0x39, 0x20};  // the PC keeps the space with Alt
    default:
      break;
  }
  if (c < 0x20 || c > 0x7e) return std::nullopt;
  const std::uint8_t scan = kScan[c];
  // The digit row from 1 to = has Alt codes of its own, 78 to 83, shifted or not.
  if (scan >= 0x02 && scan <= 0x0d)
    return console::Key{static_cast<std::uint8_t>(0x76 + scan), 0x00};
  return console::Key{scan, 0x00};
}

// Keys that arrive as escape sequences, before they become PC codes.
// The cursor block comes first, in the order of kCursorCodes.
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

// The xterm modifier parameter: 1 + shift(1) + alt(2) + ctrl(4) + meta(8). Meta is
// what some terminals call Alt, so it counts as Alt.
Mods mods_of(int param) {
  if (param < 1) return {};
  const int bits = param - 1;
  return {(bits & 1) != 0, (bits & 0xa) != 0, (bits & 4) != 0};
}

struct Named {
  Id id;
  Mods mods;
};

struct CursorCodes {
  std::uint8_t plain;
  std::uint8_t ctrl;
  std::uint8_t alt;  // 0: the PC has no code for it
};

// Indexed by Id from kUp to kDel.
constexpr std::array<CursorCodes, 11> kCursorCodes = {{
    {0x48, 0x8d, 0x98},  // Up
    {0x50, 0x91, 0xa0},  // Down
    {0x4d, 0x74, 0x9d},  // Right
    {0x4b, 0x73, 0x9b},  // Left
    {0x4c, 0x8f, 0x00},  // keypad 5
    {0x47, 0x77, 0x97},  // Home
    {0x4f, 0x75, 0x9f},  // End
    {0x49, 0x84, 0x99},  // PgUp
    {0x51, 0x76, 0xa1},  // PgDn
    {0x52, 0x92, 0xa2},  // Ins
    {0x53, 0x93, 0xa3},  // Del
}};

// The PC code of a named key. One modifier wins when several are held, Alt before Ctrl
// before Shift; Shift on the cursor block is dropped, as the PC does.
std::optional<console::Key> pc_key(Named n) {
  const auto code = [](int c) { return console::Key{static_cast<std::uint8_t>(c), 0x00}; };
  if (n.id == Id::kBackTab) return code(0x0f);
  if (n.id >= Id::kF1 && n.id <= Id::kF10) {
    const int i = static_cast<int>(n.id) - static_cast<int>(Id::kF1);
    return code((n.mods.alt ? 0x68 : n.mods.ctrl ? 0x5e : n.mods.shift ? 0x54 : 0x3b) + i);
  }
  if (n.id == Id::kF11 || n.id == Id::kF12) {
    const int i = n.id == Id::kF12 ? 1 : 0;
    return code((n.mods.alt ? 0x8b : n.mods.ctrl ? 0x89 : n.mods.shift ? 0x87 : 0x85) + i);
  }
  const CursorCodes& c = kCursorCodes[static_cast<std::size_t>(n.id)];
  const std::uint8_t scan = n.mods.alt ? c.alt : n.mods.ctrl ? c.ctrl : c.plain;
  if (scan == 0) return std::nullopt;
  return code(scan);
}

// What one key's worth of bytes at the front of the input decodes to.
struct Token {
  std::size_t length = 0;           // bytes consumed
  std::optional<Named> named;       // a named key, still open to an Alt prefix
  std::optional<console::Key> key;  // or a key already final; neither: dropped
  bool overflow = false;            // cut off at kMaxSequence; its rest is to be swallowed
};

Token dropped(std::size_t length) {
  Token t;
  t.length = length;
  return t;
}

Token overflowed() {
  Token t = dropped(kMaxSequence);
  t.overflow = true;
  return t;
}

Token keyed(std::size_t length, std::optional<console::Key> key) {
  Token t = dropped(length);
  t.key = key;
  return t;
}

Token named(std::size_t length, std::optional<Named> key) {
  Token t = dropped(length);
  t.named = key;
  return t;
}

// Not enough bytes for `b` to be decided: wait, unless the input has stalled, in which
// case the unfinished sequence is dropped whole.
std::optional<Token> unfinished(Bytes b, bool stalled) {
  if (stalled) return dropped(b.size());
  return std::nullopt;
}

// Parameters of a control sequence: up to two numbers separated by ';'.
struct Params {
  std::array<int, 2> values{};
  std::size_t count = 0;
  bool valid = true;  // false for private markers, sub-parameters or too many numbers
};

Params parse_params(Bytes p) {
  Params out;
  if (p.empty()) return out;
  out.count = 1;
  for (const std::uint8_t c : p) {
    if (c == ';') {
      if (++out.count > out.values.size()) out.valid = false;
    } else if (c >= '0' && c <= '9') {
      if (out.valid) {
        int& v = out.values[out.count - 1];
        v = std::min(v * 10 + (c - '0'), 9999);  // no real key needs more digits
      }
    } else {
      out.valid = false;
    }
  }
  return out;
}

// CSI n ~ and its rxvt forms with '$' (Shift), '^' (Ctrl) and '@' (Ctrl+Shift) in place
// of the '~'.
std::optional<Named> tilde_key(const Params& p, std::uint8_t final) {
  if (p.count == 0) return std::nullopt;
  Mods mods = p.count == 2 ? mods_of(p.values[1]) : Mods{};
  if (final == '$' || final == '@') mods.shift = true;
  if (final == '^' || final == '@') mods.ctrl = true;
  const auto with = [&mods](Id id) { return Named{id, mods}; };
  const auto shifted = [&mods](Id id) {
    Mods m = mods;
    m.shift = true;
    return Named{id, m};
  };
  switch (p.values[0]) {
    case 1:
    case 7:
      return with(Id::kHome);  // 7 and 8 are rxvt's
    case 2:
      return with(Id::kIns);
    case 3:
      return with(Id::kDel);
    case 4:
    case 8:
      return with(Id::kEnd);
    case 5:
      return with(Id::kPgUp);
    case 6:
      return with(Id::kPgDn);
    case 11:
      return with(Id::kF1);
    case 12:
      return with(Id::kF2);
    case 13:
      return with(Id::kF3);
    case 14:
      return with(Id::kF4);
    case 15:
      return with(Id::kF5);
    case 17:
      return with(Id::kF6);
    case 18:
      return with(Id::kF7);
    case 19:
      return with(Id::kF8);
    case 20:
      return with(Id::kF9);
    case 21:
      return with(Id::kF10);
    case 23:
      return with(Id::kF11);
    case 24:
      return with(Id::kF12);
    // rxvt's Shift+F3 to Shift+F10 (the Linux console's Shift+F1 to F8 use the same
    // numbers): a shifted function key either way.
    case 25:
      return shifted(Id::kF3);
    case 26:
      return shifted(Id::kF4);
    case 28:
      return shifted(Id::kF5);
    case 29:
      return shifted(Id::kF6);
    case 31:
      return shifted(Id::kF7);
    case 32:
      return shifted(Id::kF8);
    case 33:
      return shifted(Id::kF9);
    case 34:
      return shifted(Id::kF10);
    default:
      return std::nullopt;  // F13 and up, paste markers, unknown numbers
  }
}

// CSI or SS3 with a letter final: none, one (the modifier) or two numbers (1; modifier).
std::optional<Named> letter_key(const Params& p, std::uint8_t final) {
  Mods mods;
  if (p.count == 1) mods = mods_of(p.values[0]);
  if (p.count == 2) {
    if (p.values[0] > 1) return std::nullopt;  // a report such as CSI row;col R, no key
    mods = mods_of(p.values[1]);
  }
  const auto with = [&mods](Id id) { return Named{id, mods}; };
  switch (final) {
    case 'A':
      return with(Id::kUp);
    case 'B':
      return with(Id::kDown);
    case 'C':
      return with(Id::kRight);
    case 'D':
      return with(Id::kLeft);
    case 'E':
    case 'G':
      return with(Id::kCenter);  // G: the Linux console's keypad 5
    case 'F':
      return with(Id::kEnd);
    case 'H':
      return with(Id::kHome);
    case 'P':
      return with(Id::kF1);
    case 'Q':
      return with(Id::kF2);
    case 'R':
      return with(Id::kF3);
    case 'S':
      return with(Id::kF4);
    case 'Z':
      return with(Id::kBackTab);
    default:
      return std::nullopt;
  }
}

// rxvt's lower-case arrows: CSI a-d are the shifted ones, SS3 a-d the Ctrl ones.
std::optional<Named> rxvt_arrow(std::uint8_t final, Mods mods) {
  switch (final) {
    case 'a':
      return Named{Id::kUp, mods};
    case 'b':
      return Named{Id::kDown, mods};
    case 'c':
      return Named{Id::kRight, mods};
    case 'd':
      return Named{Id::kLeft, mods};
    default:
      return std::nullopt;
  }
}

// The character a keypad key sends as SS3 in application keypad mode. It decodes as that
// character typed, as it does when the keypad is in its normal mode.
std::optional<std::uint8_t> keypad_char(std::uint8_t final) {
  if (final >= 'p' && final <= 'y') return static_cast<std::uint8_t>('0' + final - 'p');
  switch (final) {
    case 'M':
      return '\r';
    case 'X':
      return '=';
    case 'j':
      return '*';
    case 'k':
      return '+';
    case 'l':
      return ',';
    case 'm':
      return '-';
    case 'n':
      return '.';
    case 'o':
      return '/';
    default:
      return std::nullopt;
  }
}

// Where a control sequence's final byte is. Parameter bytes 0x30-0x3F come first, then
// intermediate bytes 0x20-0x2F, then the final byte 0x40-0x7E.
struct Shape {
  enum class Kind { kComplete, kIncomplete, kBroken, kTooLong } kind;
  std::size_t params_end = 0;
  std::size_t end = 0;  // complete: the final byte; broken: the byte that does not belong
};

Shape shape_of(Bytes b, std::size_t start, bool dollar_ends) {
  const std::size_t limit = std::min(b.size(), kMaxSequence);
  std::size_t i = start;
  while (i < limit && b[i] >= 0x30 && b[i] <= 0x3f) ++i;
  const std::size_t params_end = i;
  const bool private_marker =
      std::any_of(b.begin() + start, b.begin() + params_end, [](auto c) { return c >= '<'; });
  while (i < limit && b[i] >= 0x20 && b[i] <= 0x2f) {
    // rxvt ends shifted keys in '$'; replies with a private marker use it as an intermediate.
    if (dollar_ends && b[i] == '$' && i == params_end && !private_marker) break;
    ++i;
  }
  if (i == limit) {
    return {b.size() >= kMaxSequence ? Shape::Kind::kTooLong : Shape::Kind::kIncomplete, params_end,
            i};
  }
  const bool final = (b[i] >= 0x40 && b[i] <= 0x7e) || b[i] == '$';
  return {final ? Shape::Kind::kComplete : Shape::Kind::kBroken, params_end, i};
}

// A control sequence that is not complete: what happens to its bytes.
std::optional<Token> settle(Bytes b, const Shape& s, bool stalled) {
  switch (s.kind) {
    case Shape::Kind::kIncomplete:
      return unfinished(b, stalled);
    case Shape::Kind::kTooLong:
      return overflowed();
    // A control byte or non-ASCII byte cut the sequence short: drop what came before it
    // and decode that byte afresh.
    case Shape::Kind::kBroken:
      return dropped(s.end);
    case Shape::Kind::kComplete:
      break;
  }
  return dropped(s.end + 1);
}

// b starts with ESC [ and a byte that continues it.
std::optional<Token> parse_csi(Bytes b, bool stalled) {
  if (b[2] == '[') {  // the Linux console's F1-F5: CSI [ A to CSI [ E
    if (b.size() < 4) return unfinished(b, stalled);
    if (b[3] >= 'A' && b[3] <= 'E') {
      const auto id = static_cast<Id>(static_cast<int>(Id::kF1) + (b[3] - 'A'));
      return named(4, Named{id, {}});
    }
    return dropped(b[3] >= 0x20 && b[3] <= 0x7e ? 4u : 3u);
  }
  if (b[2] == 'M') {  // an X10 mouse report: three raw bytes follow, whatever they are
    if (b.size() < 6) return unfinished(b, stalled);
    return dropped(6);
  }
  const Shape s = shape_of(b, 2, true);
  if (s.kind != Shape::Kind::kComplete) return settle(b, s, stalled);
  Token t = dropped(s.end + 1);
  const Params p = parse_params(b.subspan(2, s.params_end - 2));
  if (s.end != s.params_end || !p.valid) return t;  // intermediates: a reply, not a key
  const std::uint8_t final = b[s.end];
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    t.named = tilde_key(p, final);
  } else if (final >= 'a' && final <= 'd') {
    if (p.count == 0) t.named = rxvt_arrow(final, {true, false, false});
  } else {
    t.named = letter_key(p, final);
  }
  return t;
}

// b starts with ESC O and a byte that continues it.
std::optional<Token> parse_ss3(Bytes b, bool stalled) {
  const Shape s = shape_of(b, 2, false);
  if (s.kind != Shape::Kind::kComplete) return settle(b, s, stalled);
  Token t = dropped(s.end + 1);
  const Params p = parse_params(b.subspan(2, s.params_end - 2));
  if (s.end != s.params_end || !p.valid) return t;
  const std::uint8_t final = b[s.end];
  if (const auto c = keypad_char(final)) {
    t.key = byte_key(*c);
  } else if (final >= 'a' && final <= 'd') {
    if (p.count == 0) t.named = rxvt_arrow(final, {false, false, true});
  } else {
    t.named = letter_key(p, final);
  }
  return t;
}

std::optional<Token> parse_escape(Bytes b, bool stalled);

// ESC ESC: rxvt sends Alt with a cursor or function key as ESC before the key's own
// sequence. Anything else makes the first ESC an Esc of its own.
std::optional<Token> parse_meta_prefix(Bytes b, bool stalled) {
  const Token esc = keyed(1, kEsc);
  if (b.size() < 3) return stalled ? std::optional(esc) : std::nullopt;
  if (b[2] != '[' && b[2] != 'O') return esc;
  const auto inner = parse_escape(b.subspan(1), stalled);
  if (!inner) return std::nullopt;
  if (!inner->named || inner->overflow) return esc;
  Named alt = *inner->named;
  alt.mods.alt = true;
  return named(1 + inner->length, alt);
}

// b starts with ESC.
std::optional<Token> parse_escape(Bytes b, bool stalled) {
  if (b.size() == 1) return stalled ? std::optional(keyed(1, kEsc)) : std::nullopt;
  const std::uint8_t second = b[1];
  if (second == '[' || second == 'O') {
    // Alone, ESC [ and ESC O are Alt+[ and Alt+Shift+O; they become a sequence only when
    // a byte that can continue one follows.
    const Token alone = keyed(2, alt_key(second));
    if (b.size() == 2) return stalled ? std::optional(alone) : std::nullopt;
    if (b[2] < 0x20 || b[2] > 0x7e) return alone;
    return second == '[' ? parse_csi(b, stalled) : parse_ss3(b, stalled);
  }
  if (second == kEscByte) return parse_meta_prefix(b, stalled);
  if (const auto alt = alt_key(second)) return keyed(2, alt);
  return keyed(1, kEsc);  // the next byte is decoded on its own
}

// b starts with a byte of 0x80 or more. A malformed sequence is dropped up to the byte that
// breaks it, which is decoded afresh, so no ASCII after it is lost.
std::optional<Token> parse_utf8(Bytes b, bool stalled) {
  const std::uint8_t lead = b[0];
  std::size_t length = 0;
  char32_t code = 0;
  std::uint8_t low = 0x80;   // the second byte's range, narrowed against overlong
  std::uint8_t high = 0xbf;  // forms, surrogates and code points past U+10FFFF
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code = lead & 0x1f;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code = lead & 0x0f;
    if (lead == 0xe0) low = 0xa0;
    if (lead == 0xed) high = 0x9f;
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code = lead & 0x07;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return dropped(1);  // a stray continuation byte or one UTF-8 never uses
  }
  for (std::size_t i = 1; i < length; ++i) {
    if (i == b.size()) return unfinished(b, stalled);
    const std::uint8_t lo = i == 1 ? low : 0x80;
    const std::uint8_t hi = i == 1 ? high : 0xbf;
    if (b[i] < lo || b[i] > hi) return dropped(i);
    code = (code << 6) | (b[i] & 0x3f);
  }
  Token t = dropped(length);
  if (const auto byte = console::from_unicode(code)) t.key = console::Key{0x00, *byte};
  return t;
}

// The key at the front of `b`; nothing while it needs more bytes. When `stalled`, no
// more bytes are coming for it, so every call gives a token.
std::optional<Token> parse(Bytes b, bool stalled) {
  if (b[0] == kEscByte) return parse_escape(b, stalled);
  if (b[0] < 0x80) return keyed(1, byte_key(b[0]));
  return parse_utf8(b, stalled);
}

}  // namespace

void KeyDecoder::feed(std::span<const std::uint8_t> bytes, Millis now) {
  if (bytes.empty()) return;
  // Bytes held from before a stall are settled before new ones can extend them.
  if (stalled(now)) drain(true);
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  last_input_ = now;
  drain(false);
}

std::optional<console::Key> KeyDecoder::next(Millis now) {
  if (stalled(now)) drain(true);
  if (ready_.empty()) return std::nullopt;
  const console::Key key = ready_.front();
  ready_.pop_front();
  return key;
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  if (pending_.empty() && !swallowing_) return std::nullopt;
  return last_input_ + kEscWait;
}

bool KeyDecoder::stalled(Millis now) const {
  return (!pending_.empty() || swallowing_) && now >= last_input_ + kEscWait;
}

void KeyDecoder::drain(bool stalled) {
  std::size_t at = 0;
  while (at < pending_.size()) {
    if (swallowing_) {
      // The rest of an over-long sequence: its parameter and intermediate bytes and its
      // final byte. Any other byte ends it and is decoded.
      const std::uint8_t c = pending_[at];
      if (c >= 0x20 && c <= 0x7e) {
        swallowing_ = c < 0x40;
        ++at;
        continue;
      }
      swallowing_ = false;
    }
    const auto token = parse(std::span(pending_).subspan(at), stalled);
    if (!token) break;
    if (token->key) {
      ready_.push_back(*token->key);
    } else if (token->named) {
      if (const auto key = pc_key(*token->named)) ready_.push_back(*key);
    }
    swallowing_ = token->overflow;
    at += token->length;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  if (stalled) swallowing_ = false;
}

}  // namespace terminal
