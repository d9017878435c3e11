// The key decoder's second half: sequences mapped to PC keys and the terminal's replies, and the
// Esc wait.
#include "terminal/key_decoder.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <vector>

#include "console/cp437.h"
#include "console/key_path.h"
#include "console/pc_keys.h"
#include "terminal/key_tables.h"
#include "terminal/key_tokenizer.h"

namespace terminal {
namespace {

using Params = std::string_view;
using Kind = Sequence::Kind;

constexpr console::Key kEsc = console::kEscKey;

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
    kDeviceAttributes,
    kSecondaryAttributes,
    kStatus,
  } kind = Kind::kNone;
  int value = 0;
  std::vector<int> values{};  // the secondary attributes
};

// What a sequence means as a key: a named key, still open to an Alt prefix, or a key
// already final; neither: no key.
struct Meaning {
  std::optional<Named> named;
  std::optional<console::Key> key;
  Reply reply;
};

// Parameters of a control sequence: up to two numbers separated by ';'.
struct Numbers {
  std::array<int, 2> values{};
  std::size_t count = 0;
  bool valid = true;  // false for private markers, sub-parameters or too many numbers
};

CONSOLE_KEY_PATH Numbers parse_params(Params p) {
  Numbers out;
  if (p.empty()) return out;
  out.count = 1;
  for (const char c : p) {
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

Fields parse_fields(Params p) {
  Fields out;
  if (p.empty()) return out;
  out.count = 1;
  int sub = 0;  // which ':' sub-parameter of the current field
  int event = 0;
  for (const char c : p) {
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
Meaning protocol_key(const Fields& f) {
  Meaning t;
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

// CSI > Pp ; Pv ; Pc c: numbers separated by ';', as many as the terminal sends, up to a few.
Reply secondary_attributes(Params params) {
  Reply r{Reply::Kind::kSecondaryAttributes};
  int value = 0;
  for (const char c : params.substr(1)) {
    if (c == ';') {
      r.values.push_back(value);
      value = 0;
    } else if (c >= '0' && c <= '9') {
      value = std::min(value * 10 + (c - '0'), 9'999'999);
    } else {
      return {};
    }
    if (r.values.size() > 8) return {};
  }
  r.values.push_back(value);
  return r;
}

// A reply to one of the start-up queries: CSI ? … or CSI > … with its final byte.
Reply reply_of(Params params, Params intermediates, std::uint8_t final) {
  if (params[0] == '>' && final == 'c' && intermediates.empty())
    return secondary_attributes(params);
  const Fields f = parse_fields(params.substr(1));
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
std::optional<Named> tilde_key(const Numbers& p, std::uint8_t final) {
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
CONSOLE_KEY_PATH std::optional<Named> letter_key(const Numbers& p, std::uint8_t final) {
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

// CSI: a reply (a private marker), a key of the keyboard protocol (u), or a cursor,
// editing or function key.
Meaning csi_meaning(const Sequence& s) {
  Meaning t;
  const Params params = s.params;
  const std::uint8_t final = s.byte;
  if (!params.empty() && params[0] >= '<') {  // a private marker: a reply, not a key
    t.reply = reply_of(params, s.intermediates, final);
    return t;
  }
  if (final == 'u' && s.intermediates.empty()) return protocol_key(parse_fields(params));
  if (final == 'n' && params == "0" && s.intermediates.empty()) {  // DSR: the terminal is fine
    t.reply.kind = Reply::Kind::kStatus;
    return t;
  }
  const Numbers p = parse_params(params);
  if (!s.intermediates.empty() || !p.valid) return t;  // intermediates: a reply, not a key
  if (final == '~' || final == '$' || final == '^' || final == '@') {
    t.named = tilde_key(p, final);
  } else if (final >= 'a' && final <= 'd') {
    if (p.count == 0) t.named = rxvt_arrow(final, {true, false, false});
  } else {
    t.named = letter_key(p, final);
  }
  return t;
}

Meaning ss3_meaning(const Sequence& s) {
  Meaning t;
  const Numbers p = parse_params(s.params);
  if (!s.intermediates.empty() || !p.valid) return t;
  const std::uint8_t final = s.byte;
  if (const auto c = keypad_char(final)) {
    t.key = byte_key(*c);
  } else if (final >= 'a' && final <= 'd') {
    if (p.count == 0) t.named = rxvt_arrow(final, {false, false, true});
  } else {
    t.named = letter_key(p, final);
  }
  return t;
}

Meaning meaning_of(const Sequence& s) {
  Meaning t;
  switch (s.kind) {
    case Kind::kByte:
      t.key = byte_key(s.byte);
      break;
    case Kind::kChar:
      // A character, never an editing key: the glyph of 0x1B is no Esc, that of 0x0D no
      // Enter; ASCII only comes as a character inside a paste.
      if (s.code < 0x80) {
        t.key = console::Key{Scan::kNone, static_cast<std::uint8_t>(s.code)};
      } else if (const auto byte = console::from_unicode(s.code)) {
        t.key = console::Key{Scan::kNone, *byte};
      }
      break;
    case Kind::kEsc:
      t.key = kEsc;
      break;
    case Kind::kEscByte:
      t.key = alt_key(s.byte);
      break;
    case Kind::kCsi:
      return csi_meaning(s);
    case Kind::kSs3:
      return ss3_meaning(s);
    case Kind::kLinuxFunction:
      if (const auto id = final_key(kLinuxFunctionKeys, s.byte)) t.named = Named{*id, {}};
      break;
    case Kind::kString:
      break;
  }
  return t;
}

}  // namespace

CONSOLE_KEY_PATH void KeyDecoder::feed(std::span<const std::uint8_t> bytes, Millis now) {
  if (bytes.empty()) return;
  // Nothing is settled here: bytes read late may still have come within the wait, and
  // only next() knows that nothing else was waiting to be read.
  tokens_.feed(bytes);
  last_input_ = now;
  drain(false);
}

CONSOLE_KEY_PATH std::optional<console::Key> KeyDecoder::next(Millis now) {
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

CONSOLE_KEY_PATH std::optional<KeyDecoder::Millis> KeyDecoder::deadline() const {
  if (!tokens_.holding()) return std::nullopt;
  const Millis from = asked_ ? std::max(*asked_, last_input_) : last_input_;
  return from + (tokens_.open_ended() ? kPasteGap : kEscWait);
}

CONSOLE_KEY_PATH bool KeyDecoder::stalled(Millis now) const {
  if (!tokens_.holding() || !asked_) return false;
  return now >= *deadline();
}

CONSOLE_KEY_PATH void KeyDecoder::drain(bool stalled) {
  while (const auto seq = tokens_.next(stalled)) take(*seq);
}

CONSOLE_KEY_PATH void KeyDecoder::take(const Sequence& s) {
  if (s.kind == Kind::kString) {
    // DCS > | text ST: the terminal's name and version.
    if (s.byte == 'P' && s.text.starts_with(">|")) reports_.terminal_version = s.text.substr(2);
    return;
  }
  const Meaning m = meaning_of(s);
  if (s.kind == Kind::kEscByte && !m.key) {
    // A byte with no Alt key makes the ESC an Esc of its own.
    ready_.push_back(kEsc);
    ready_.push_back(byte_key(s.byte));
    return;
  }
  const auto add = [this](const Meaning& m) {
    if (m.key) {
      ready_.push_back(*m.key);
    } else if (m.named) {
      if (const auto key = pc_key(*m.named)) ready_.push_back(*key);
    }
    switch (m.reply.kind) {
      case Reply::Kind::kKeyboardFlags:
        reports_.keyboard_flags = m.reply.value;
        break;
      case Reply::Kind::kSynchronizedOutput:
        reports_.synchronized_output_mode = m.reply.value;
        break;
      case Reply::Kind::kDeviceAttributes:
        reports_.device_attributes = true;
        break;
      case Reply::Kind::kSecondaryAttributes:
        reports_.secondary_attributes = m.reply.values;
        break;
      case Reply::Kind::kStatus:
        ++status_answers_;
        break;
      case Reply::Kind::kNone:
        break;
    }
  };
  if (s.meta) {
    // ESC before a cursor or function key's sequence is Alt with it; before anything else
    // the ESC is an Esc of its own.
    if (m.named) {
      Meaning alt = m;
      alt.named->mods.alt = true;
      add(alt);
      return;
    }
    ready_.push_back(kEsc);
  }
  add(m);
}

}  // namespace terminal
