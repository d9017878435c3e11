// The terminal key decoder: control bytes, escape sequences and UTF-8 turned into PC keys.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>

#include "console/cp437.h"
#include "console/pc_keys.h"
#include "console/utf8.h"
#include "terminal/key_tables.h"

namespace terminal {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t kEscByte = 0x1b;
constexpr console::Key kEsc = console::kEscKey;

// Longest sequence held while it waits for its final byte. Anything longer is no key
// (the longest real ones, mouse reports, stay well under it) and is swallowed instead.
constexpr std::size_t kMaxSequence = 32;

// The marks around a bracketed paste: CSI 200 ~ before it, CSI 201 ~ after it.
constexpr int kPasteBegin = 200;
constexpr std::string_view kPasteEnd = "\x1b[201~";

using console::Scan;

// A single byte below 0x80 on its own.
console::Key byte_key(std::uint8_t c) { return kByteKeys[c]; }

// The key that ESC followed by `c` stands for, a meta-prefixed Alt key; nothing when `c`
// does not combine with Alt and the ESC is an Esc of its own.
std::optional<console::Key> alt_key(std::uint8_t c) {
  if (c >= kAltKeys.size() || kAltKeys[c].scan == Scan::kNone) return std::nullopt;
  return kAltKeys[c];
}

template <typename Entry, std::size_t N, typename Match>
const Entry* find_in(const Entry (&table)[N], Match match) {
  const auto it = std::find_if(std::begin(table), std::end(table), match);
  return it == std::end(table) ? nullptr : it;
}

// The xterm modifier parameter: 1 + shift(1) + alt(2) + ctrl(4) + meta(8). Meta is
// what some terminals call Alt, so it counts as Alt.
Mods mods_of(int param) {
  if (param < 1) return {};
  const int bits = param - 1;
  return {(bits & 1) != 0, (bits & 0xa) != 0, (bits & 4) != 0};
}

// The PC code of a named key. One modifier wins when several are held, Alt before Ctrl
// before Shift; Shift on the cursor block is dropped, as the PC does.
std::optional<console::Key> pc_key(Named n) {
  const Mods& m = n.mods;
  if (const auto* f = find_in(kFunctionCodes,
                              [&n](const auto& e) { return n.id >= e.first && n.id <= e.last; })) {
    const int base = m.alt ? f->alt : m.ctrl ? f->ctrl : m.shift ? f->shift : f->plain;
    return console::Key{
        static_cast<std::uint8_t>(base + static_cast<int>(n.id) - static_cast<int>(f->first)), 0};
  }
  const auto* c = find_in(kCursorCodes, [&n](const auto& e) { return e.id == n.id; });
  if (c == nullptr) return std::nullopt;
  const std::uint8_t scan = m.alt ? c->alt : m.ctrl ? c->ctrl : c->plain;
  if (scan == Scan::kNone) return std::nullopt;
  return console::Key{scan, 0};
}

// An answer to one of the start-up queries.
struct Reply {
  enum class Kind {
    kNone,
    kKeyboardFlags,
    kSynchronizedOutput,
    kDeviceAttributes
  } kind = Kind::kNone;
  int value = 0;
};

// What one key's worth of bytes at the front of the input decodes to.
struct Token {
  std::size_t length = 0;           // bytes consumed
  std::optional<Named> named;       // a named key, still open to an Alt prefix
  std::optional<console::Key> key;  // or a key already final; neither: dropped
  bool overflow = false;            // cut off at kMaxSequence; its rest is to be swallowed
  bool paste_begins = false;        // the mark before a bracketed paste
  Reply reply;                      // or the terminal's answer to a query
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

// The fields of a keyboard-protocol sequence or a reply: numbers separated by ';', each
// with ':' sub-parameters of which the first is the field's value; the second of the
// modifier field is the event type (1 press, 2 repeat, 3 release).
struct Fields {
  std::array<int, 3> values{};
  std::size_t count = 0;
  int event = 1;
  bool valid = true;  // false for any other byte or too many fields
};

Fields parse_fields(Bytes p) {
  Fields out;
  if (p.empty()) return out;
  out.count = 1;
  int sub = 0;  // which ':' sub-parameter of the current field
  int event = 0;
  for (const std::uint8_t c : p) {
    if (c == ';') {
      if (out.count == 2 && sub == 1) out.event = event;
      if (++out.count > out.values.size()) out.valid = false;
      sub = 0;
    } else if (c == ':') {
      if (out.count == 2 && sub == 1) out.event = event;
      ++sub;
      event = 0;
    } else if (c >= '0' && c <= '9') {
      int& v = sub == 0 ? out.values[std::min(out.count, out.values.size()) - 1] : event;
      v = std::min(v * 10 + (c - '0'), 9'999'999);  // past every code the protocol defines
    } else {
      out.valid = false;
    }
  }
  if (out.count == 2 && sub == 1) out.event = event;
  return out;
}

// The keyboard protocol's modifier field: 1 + shift(1) + alt(2) + ctrl(4) + super(8) +
// hyper(16) + meta(32) + caps lock(64) + num lock(128). Meta counts as Alt; the others
// change no PC key.
Mods protocol_mods(int field) {
  if (field < 1) return {};
  const int bits = field - 1;
  return {(bits & 1) != 0, (bits & 0x22) != 0, (bits & 4) != 0};
}

// A key of the keyboard protocol's CSI code ; modifiers u: a key of its own (Esc, Enter,
// Tab, Backspace, the keypad), or a main key with Ctrl or Alt.
Token protocol_key(std::size_t length, const Fields& f) {
  Token t = dropped(length);
  if (f.count == 0 || f.event == 3) return t;  // CSI u restores the cursor; releases are no keys
  int code = f.values[0];
  const Mods m = protocol_mods(f.count >= 2 ? f.values[1] : 1);
  // The keypad has codes of its own: its cursor keys are the cursor keys, and the others
  // the main key they stand for (keypad digits are the top-row digits, as without the protocol).
  if (code >= kFirstKeypadCode && code < kFirstKeypadCode + int(std::size(kProtocolKeypad))) {
    const ProtocolKeypad& k = kProtocolKeypad[code - kFirstKeypadCode];
    if (k.id) {
      t.named = Named{*k.id, m};
      return t;
    }
    code = k.code;
  }
  if (const auto* k = find_in(kProtocolKeys, [code](const auto& e) { return e.code == code; })) {
    const console::Key key = m.alt ? k->alt : m.ctrl ? k->ctrl : m.shift ? k->shift : k->plain;
    if (key.scan != Scan::kNone) t.key = key;
    return t;
  }
  if (code < 0x20 || code >= 0x7f) return t;  // F13 and up, media keys, modifiers, non-ASCII
  const auto c = static_cast<std::uint8_t>(code);
  if (m.alt) {
    t.key = alt_key(c);
  } else if (m.ctrl) {
    if (const auto* k = find_in(kCtrlPunctuation, [c](const auto& e) { return e.byte == c; }))
      t.key = k->key;
    else if (c >= 'a' && c <= 'z')
      t.key = console::ctrl_letter(static_cast<char>(c));
  } else {
    const bool upper = m.shift && c >= 'a' && c <= 'z';
    t.key = console::typed_key(static_cast<char>(upper ? c - 0x20 : c));
  }
  return t;
}

// A reply to one of the start-up queries: CSI ? … with its final byte.
Reply reply_of(Bytes params, Bytes intermediates, std::uint8_t final) {
  const Fields f = parse_fields(params.subspan(1));
  if (params[0] != '?' || !f.valid) return {};
  if (final == 'u' && intermediates.empty() && f.count == 1)
    return {Reply::Kind::kKeyboardFlags, f.values[0]};
  if (final == 'y' && intermediates.size() == 1 && intermediates[0] == '$' && f.count == 2 &&
      f.values[0] == 2026)
    return {Reply::Kind::kSynchronizedOutput, f.values[1]};
  if (final == 'c' && intermediates.empty()) return {Reply::Kind::kDeviceAttributes, 0};
  return {};
}

// CSI n ~ and its rxvt forms with '$' (Shift), '^' (Ctrl) and '@' (Ctrl+Shift) in place
// of the '~'.
std::optional<Named> tilde_key(const Params& p, std::uint8_t final) {
  if (p.count == 0) return std::nullopt;
  Mods mods = p.count == 2 ? mods_of(p.values[1]) : Mods{};
  if (final == '$' || final == '@') mods.shift = true;
  if (final == '^' || final == '@') mods.ctrl = true;
  // F13 and up, paste markers and unknown numbers are no key.
  const auto* k = find_in(kTildeKeys, [&p](const auto& e) { return e.number == p.values[0]; });
  if (k == nullptr) return std::nullopt;
  if (k->shifted) mods.shift = true;
  return Named{k->id, mods};
}

std::optional<Id> final_key(const auto& table, std::uint8_t final) {
  const auto* k = find_in(table, [final](const FinalKey& e) { return e.final == final; });
  if (k == nullptr) return std::nullopt;
  return k->id;
}

// CSI or SS3 with a letter final: none, one (the modifier) or two numbers (1; modifier).
std::optional<Named> letter_key(const Params& p, std::uint8_t final) {
  Mods mods;
  if (p.count == 1) mods = mods_of(p.values[0]);
  if (p.count == 2) {
    if (p.values[0] > 1) return std::nullopt;  // a report such as CSI row;col R, no key
    mods = mods_of(p.values[1]);
  }
  const auto id = final_key(kLetterKeys, final);
  if (!id) return std::nullopt;
  return Named{*id, mods};
}

// rxvt's lower-case arrows, with the modifier their introducer stands for.
std::optional<Named> rxvt_arrow(std::uint8_t final, Mods mods) {
  const auto id = final_key(kRxvtArrows, final);
  if (!id) return std::nullopt;
  return Named{*id, mods};
}

// The character a keypad key sends as SS3 in application keypad mode. It decodes as that
// character typed, as it does when the keypad is in its normal mode.
std::optional<std::uint8_t> keypad_char(std::uint8_t final) {
  const auto* k = find_in(kKeypadChars, [final](const auto& e) { return e.final == final; });
  if (k == nullptr) return std::nullopt;
  return k->ch;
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
    if (const auto id = final_key(kLinuxFunctionKeys, b[3])) return named(4, Named{*id, {}});
    return dropped(b[3] >= 0x20 && b[3] <= 0x7e ? 4u : 3u);
  }
  if (b[2] == 'M') {  // an X10 mouse report: three raw bytes follow, whatever they are
    if (b.size() < 6) return unfinished(b, stalled);
    return dropped(6);
  }
  const Shape s = shape_of(b, 2, true);
  if (s.kind != Shape::Kind::kComplete) return settle(b, s, stalled);
  Token t = dropped(s.end + 1);
  const Bytes params = b.subspan(2, s.params_end - 2);
  const std::uint8_t final = b[s.end];
  if (!params.empty() && params[0] >= '<') {  // a private marker: a reply, not a key
    t.reply = reply_of(params, b.subspan(s.params_end, s.end - s.params_end), final);
    return t;
  }
  if (final == 'u' && s.end == s.params_end) return protocol_key(s.end + 1, parse_fields(params));
  const Params p = parse_params(params);
  if (s.end != s.params_end || !p.valid) return t;  // intermediates: a reply, not a key
  if (final == '~' && p.count == 1 && p.values[0] == kPasteBegin) {
    t.paste_begins = true;
    return t;
  }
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
  const console::Utf8Char c = console::decode_utf8(b);
  if (c.status == console::Utf8Char::Status::kIncomplete) return unfinished(b, stalled);
  Token t = dropped(c.length);
  if (c.status == console::Utf8Char::Status::kInvalid) return t;
  // A character, never an editing key: the glyph of 0x1B is no Esc, that of 0x0D no Enter.
  if (const auto byte = console::from_unicode(c.code)) t.key = console::Key{Scan::kNone, *byte};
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
  // Nothing is settled here: bytes read late may still have come within the wait, and
  // only next() knows that nothing else was waiting to be read.
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
  last_input_ = now;
  drain(false);
}

std::optional<console::Key> KeyDecoder::next(Millis now) {
  if (ready_.empty()) {
    if (!asked_) asked_ = now;
    if (stalled(now)) drain(true);
    if (ready_.empty()) return std::nullopt;
  }
  asked_.reset();  // the next wait starts when the engine asks again
  const console::Key key = ready_.front();
  ready_.pop_front();
  return key;
}

std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  if (!holding()) return std::nullopt;
  const Millis from = asked_ ? std::max(*asked_, last_input_) : last_input_;
  return from + (pasting_ && pending_.empty() ? kPasteGap : kEscWait);
}

bool KeyDecoder::stalled(Millis now) const {
  if (!holding() || !asked_) return false;
  return now >= *deadline();
}

std::optional<std::size_t> KeyDecoder::paste(std::size_t at, bool stalled) {
  const Bytes b = std::span(pending_).subspan(at);
  const std::uint8_t c = b[0];
  if (c == kEscByte) {
    const std::size_t n = std::min(b.size(), kPasteEnd.size());
    if (!std::equal(b.begin(), b.begin() + n, kPasteEnd.begin())) return 1;  // an ESC in the text
    if (n < kPasteEnd.size()) {
      if (!stalled) return std::nullopt;
      pasting_ = false;  // the end mark was cut short: the paste is over all the same
      return b.size();
    }
    pasting_ = false;
    return kPasteEnd.size();
  }
  // Line breaks, tabs and every other control are left out; the text is typed characters.
  if (c < 0x20 || c == 0x7f) return 1;
  if (c < 0x80) {
    ready_.push_back({Scan::kNone, c});
    return 1;
  }
  const auto token = parse_utf8(b, stalled);
  if (!token) return std::nullopt;
  if (token->key) ready_.push_back(*token->key);
  return token->length;
}

void KeyDecoder::drain(bool stalled) {
  std::size_t at = 0;
  while (at < pending_.size()) {
    if (pasting_) {
      const auto used = paste(at, stalled);
      if (!used) break;
      at += *used;
      continue;
    }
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
    switch (token->reply.kind) {
      case Reply::Kind::kKeyboardFlags:
        reports_.keyboard_flags = token->reply.value;
        break;
      case Reply::Kind::kSynchronizedOutput:
        reports_.synchronized_output_mode = token->reply.value;
        break;
      case Reply::Kind::kDeviceAttributes:
        reports_.device_attributes = true;
        break;
      case Reply::Kind::kNone:
        break;
    }
    swallowing_ = token->overflow;
    pasting_ = token->paste_begins;
    at += token->length;
  }
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at));
  if (stalled) {
    swallowing_ = false;
    // A paste that has gone quiet without its end mark is over.
    if (pending_.empty()) pasting_ = false;
  }
}

}  // namespace terminal
