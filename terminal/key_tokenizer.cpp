// The key tokenizer: bytes cut into sequences, the paste between its marks, strings dropped whole.
#include "terminal/key_tokenizer.h"

#include <algorithm>
#include <string_view>

#include "console/key_path.h"
#include "console/utf8.h"

namespace terminal {
namespace {

using Bytes = std::span<const std::uint8_t>;
using Kind = Sequence::Kind;

constexpr std::uint8_t kEscByte = 0x1b;
constexpr std::uint8_t kBel = 0x07;
constexpr std::size_t kMaxSequence = KeyTokenizer::kMaxSequence;

// The mark after a bracketed paste; the one before it is CSI 200 ~.
constexpr std::string_view kPasteEnd = "\x1b[201~";

// What the bytes at the front of the input make.
struct Cut {
  std::size_t length = 0;       // bytes used
  std::optional<Sequence> seq;  // none: the bytes are dropped
  bool overflow = false;        // cut off at kMaxSequence; its rest is to be swallowed
  bool paste_begins = false;    // the mark before a bracketed paste
  bool string_begins = false;   // ESC and a string's introducer
};

Cut dropped(std::size_t length) { return Cut{length, std::nullopt}; }

Cut cut(std::size_t length, Sequence seq) { return Cut{length, std::move(seq)}; }

Sequence of(Kind kind, std::uint8_t byte = 0) {
  Sequence s;
  s.kind = kind;
  s.byte = byte;
  return s;
}

Sequence character(char32_t code) {
  Sequence s = of(Kind::kChar);
  s.code = code;
  return s;
}

// Not enough bytes for `b` to be decided: wait, unless the input has stalled, in which
// case the unfinished sequence is dropped whole.
std::optional<Cut> unfinished(Bytes b, bool stalled) {
  if (stalled) return dropped(b.size());
  return std::nullopt;
}

// ESC ] (OSC), ESC P (DCS), ESC X (SOS), ESC ^ (PM), ESC _ (APC).
bool string_introducer(std::uint8_t c) {
  return c == ']' || c == 'P' || c == 'X' || c == '^' || c == '_';
}

// Where a control sequence's final byte is. Parameter bytes 0x30-0x3F come first, then
// intermediate bytes 0x20-0x2F, then the final byte 0x40-0x7E.
struct Shape {
  enum class Kind { kComplete, kIncomplete, kBroken, kTooLong } kind;
  std::size_t params_end = 0;
  std::size_t end = 0;  // complete: the final byte; broken: the byte that does not belong
};

CONSOLE_KEY_PATH Shape shape_of(Bytes b, std::size_t start, bool dollar_ends) {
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
std::optional<Cut> settle_shape(Bytes b, const Shape& s, bool stalled) {
  switch (s.kind) {
    case Shape::Kind::kIncomplete:
      return unfinished(b, stalled);
    case Shape::Kind::kTooLong: {
      Cut c = dropped(kMaxSequence);
      c.overflow = true;
      return c;
    }
    // A control byte or non-ASCII byte cut the sequence short: drop what came before it
    // and decode that byte afresh.
    case Shape::Kind::kBroken:
      return dropped(s.end);
    case Shape::Kind::kComplete:
      break;
  }
  return dropped(s.end + 1);
}

// A complete CSI or SS3 sequence as its parts.
CONSOLE_KEY_PATH Cut control_sequence(Bytes b, const Shape& s, Kind kind) {
  Sequence seq = of(kind, b[s.end]);
  seq.params.assign(b.data() + 2, b.data() + s.params_end);
  seq.intermediates.assign(b.data() + s.params_end, b.data() + s.end);
  return cut(s.end + 1, std::move(seq));
}

// CSI 200 ~, with any leading zeros.
bool paste_mark(const Sequence& s) {
  if (s.byte != '~' || !s.intermediates.empty() || s.params.empty()) return false;
  int value = 0;
  for (const char c : s.params) {
    if (c < '0' || c > '9') return false;
    value = std::min(value * 10 + (c - '0'), 9999);
  }
  return value == 200;
}

// b starts with ESC [ and a byte that continues it.
std::optional<Cut> parse_csi(Bytes b, bool stalled) {
  if (b[2] == '[') {  // the Linux console's F1-F5: CSI [ A to CSI [ E
    if (b.size() < 4) return unfinished(b, stalled);
    if (b[3] >= 0x20 && b[3] <= 0x7e) return cut(4, of(Kind::kLinuxFunction, b[3]));
    return dropped(3);
  }
  if (b[2] == 'M') {  // an X10 mouse report: three raw bytes follow, whatever they are
    if (b.size() < 6) return unfinished(b, stalled);
    return dropped(6);
  }
  const Shape s = shape_of(b, 2, true);
  if (s.kind != Shape::Kind::kComplete) return settle_shape(b, s, stalled);
  Cut c = control_sequence(b, s, Kind::kCsi);
  if (paste_mark(*c.seq)) {
    c.seq.reset();
    c.paste_begins = true;
  }
  return c;
}

// b starts with ESC O and a byte that continues it.
std::optional<Cut> parse_ss3(Bytes b, bool stalled) {
  const Shape s = shape_of(b, 2, false);
  if (s.kind != Shape::Kind::kComplete) return settle_shape(b, s, stalled);
  return control_sequence(b, s, Kind::kSs3);
}

std::optional<Cut> parse_escape(Bytes b, bool stalled);

// ESC ESC: rxvt sends Alt with a cursor or function key as ESC before the key's own
// sequence. Anything else makes the first ESC an Esc of its own.
std::optional<Cut> parse_meta_prefix(Bytes b, bool stalled) {
  const Cut esc = cut(1, of(Kind::kEsc));
  if (b.size() < 3) return stalled ? std::optional(esc) : std::nullopt;
  if (b[2] != '[' && b[2] != 'O') return esc;
  auto inner = parse_escape(b.subspan(1), stalled);
  if (!inner) return std::nullopt;
  if (!inner->seq || inner->overflow) return esc;
  const Kind k = inner->seq->kind;
  if (k != Kind::kCsi && k != Kind::kSs3 && k != Kind::kLinuxFunction) return esc;
  inner->seq->meta = true;
  inner->length += 1;
  return inner;
}

// b starts with ESC.
CONSOLE_KEY_PATH std::optional<Cut> parse_escape(Bytes b, bool stalled) {
  if (b.size() == 1) return stalled ? std::optional(cut(1, of(Kind::kEsc))) : std::nullopt;
  const std::uint8_t second = b[1];
  const bool csi = second == '[' || second == 'O';
  if (csi || string_introducer(second)) {
    // Alone, ESC [, ESC O and a string's introducer are Alt keys; they become a sequence
    // or a string only when more follows.
    const Cut alone = cut(2, of(Kind::kEscByte, second));
    if (b.size() == 2) return stalled ? std::optional(alone) : std::nullopt;
    if (!csi) {
      Cut c = dropped(2);
      c.string_begins = true;
      return c;
    }
    if (b[2] < 0x20 || b[2] > 0x7e) return alone;
    return second == '[' ? parse_csi(b, stalled) : parse_ss3(b, stalled);
  }
  if (second == kEscByte) return parse_meta_prefix(b, stalled);
  if (second < 0x80) return cut(2, of(Kind::kEscByte, second));
  return cut(1, of(Kind::kEsc));  // the next byte is decoded on its own
}

// b starts with a byte of 0x80 or more. A malformed sequence is dropped up to the byte that
// breaks it, which is decoded afresh, so no ASCII after it is lost.
std::optional<Cut> parse_utf8(Bytes b, bool stalled) {
  const console::Utf8Char c = console::decode_utf8(b);
  if (c.status == console::Utf8Char::Status::kIncomplete) return unfinished(b, stalled);
  if (c.status == console::Utf8Char::Status::kInvalid) return dropped(c.length);
  return cut(c.length, character(c.code));
}

// The sequence at the front of `b`; nothing while it needs more bytes. When `stalled`, no
// more bytes are coming for it, so every call gives a cut.
std::optional<Cut> parse(Bytes b, bool stalled) {
  if (b[0] == kEscByte) return parse_escape(b, stalled);
  if (b[0] < 0x80) return cut(1, of(Kind::kByte, b[0]));
  return parse_utf8(b, stalled);
}

}  // namespace

// What a paste or a string did with the bytes at the front.
struct KeyTokenizer::Step {
  std::size_t length = 0;
  std::optional<Sequence> seq{};
};

CONSOLE_KEY_PATH void KeyTokenizer::feed(std::span<const std::uint8_t> bytes) {
  pending_.insert(pending_.end(), bytes.begin(), bytes.end());
}

CONSOLE_KEY_PATH std::optional<Sequence> KeyTokenizer::next(bool stalled) {
  // An arrow key, the key a reader presses most, whole at the front: cut here, as the
  // general parser would cut it, without running that parser's code for every press (a
  // key's cost on a cold cache follows the code lines it runs).
  if (!pasting_ && !in_string_ && !swallowing_ && held() >= 3) {
    const std::uint8_t* const b = pending_.data() + at_;
    if (b[0] == kEscByte && (b[1] == '[' || b[1] == 'O') && b[2] >= 'A' && b[2] <= 'D') {
      at_ += 3;
      return of(b[1] == '[' ? Kind::kCsi : Kind::kSs3, b[2]);
    }
  }
  while (at_ < pending_.size()) {
    const Bytes b = std::span(pending_).subspan(at_);
    if (pasting_ || in_string_) {
      const auto step = pasting_ ? paste(b, stalled) : string(b, stalled);
      if (!step) break;
      at_ += step->length;
      if (step->seq) return step->seq;
      continue;
    }
    if (swallowing_) {
      // The rest of an over-long sequence: its parameter and intermediate bytes and its
      // final byte. Any other byte ends it and is decoded.
      const std::uint8_t c = b[0];
      if (c >= 0x20 && c <= 0x7e) {
        swallowing_ = c < 0x40;
        ++at_;
        continue;
      }
      swallowing_ = false;
    }
    auto c = parse(b, stalled);
    if (!c) break;
    at_ += c->length;
    swallowing_ = c->overflow;
    pasting_ = c->paste_begins;
    if (c->string_begins) {
      in_string_ = true;
      introducer_ = b[1];
      string_text_.clear();
      string_cut_ = false;
    }
    if (c->seq) return std::move(c->seq);
  }
  settle(stalled);
  return std::nullopt;
}

CONSOLE_KEY_PATH void KeyTokenizer::settle(bool stalled) {
  pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(at_));
  at_ = 0;
  if (stalled) {
    swallowing_ = false;
    // A paste or a string that has gone quiet without its end is over.
    if (pending_.empty()) pasting_ = in_string_ = false;
  }
}

std::optional<KeyTokenizer::Step> KeyTokenizer::paste(Bytes b, bool stalled) {
  const std::uint8_t c = b[0];
  if (c == kEscByte) {
    const std::size_t n = std::min(b.size(), kPasteEnd.size());
    if (!std::equal(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n), kPasteEnd.begin()))
      return Step{1};  // an ESC in the text
    if (n < kPasteEnd.size()) {
      if (!stalled) return std::nullopt;
      pasting_ = false;  // the end mark was cut short: the paste is over all the same
      return Step{b.size()};
    }
    pasting_ = false;
    return Step{kPasteEnd.size()};
  }
  // Line breaks, tabs and every other control are left out; the text is typed characters.
  if (c < 0x20 || c == 0x7f) return Step{1};
  if (c < 0x80) return Step{1, character(c)};
  const auto u = parse_utf8(b, stalled);
  if (!u) return std::nullopt;
  return Step{u->length, u->seq};
}

std::optional<KeyTokenizer::Step> KeyTokenizer::string(Bytes b, bool stalled) {
  const auto ended = [this]() -> std::optional<Sequence> {
    in_string_ = false;
    if (string_cut_) return std::nullopt;
    Sequence s = of(Kind::kString, introducer_);
    s.text = std::move(string_text_);
    return s;
  };
  for (std::size_t i = 0; i < b.size(); ++i) {
    const std::uint8_t c = b[i];
    if (c == kBel) return Step{i + 1, ended()};
    if (c == kEscByte) {
      if (i + 1 == b.size()) {
        if (i > 0) return Step{i};  // the text so far; the ESC may begin ST
        if (!stalled) return std::nullopt;
        in_string_ = false;  // ST cut short: the string is over all the same
        return Step{1};
      }
      if (b[i + 1] == '\\') return Step{i + 2, ended()};
      // ESC and anything else: the string was cut short, and the ESC begins what
      // comes next.
      in_string_ = false;
      return Step{i};
    }
    if (string_text_.size() < kMaxString) {
      string_text_ += static_cast<char>(c);
    } else {
      string_cut_ = true;
    }
  }
  return Step{b.size()};
}

}  // namespace terminal
