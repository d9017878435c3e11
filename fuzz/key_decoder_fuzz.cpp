// Fuzz target of the key decoder: bytes in reads of any size at any times give only PC keys.
// Every key is one a PC keyboard makes, its deadline is sane, nothing stays undecided, and a
// control string of any text gives no key.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "console/pc_keys.h"
#include "fuzz/fuzz_check.h"
#include "terminal/key_decoder.h"

namespace {

using console::Key;
using console::Scan;
using terminal::KeyDecoder;
using Millis = KeyDecoder::Millis;

std::string shown(Key k) { return "{" + std::to_string(k.scan) + "," + std::to_string(k.ch) + "}"; }

// Keypad keys give their own scan code with a digit or sign (NumLock, application mode).
bool keypad(std::uint8_t scan) {
  return scan == 0x37 || scan == 0x4A || scan == 0x4E ||
         (scan >= Scan::kHome && scan <= Scan::kDelete);
}

// A key the PC reports: no empty key, a scan code of the keyboard's, and ASCII on its US-layout
// key. A character with no key is typed text (a glyph, or a paste's characters): any byte.
void check_key(Key k) {
  fuzz::check(!(k.scan == 0 && k.ch == 0), "an empty key");
  fuzz::check(k.scan <= Scan::kAltTab + 1 || k.scan == 0xE0, "scan code out of range: " + shown(k));
  if (k.ch >= 0x20 && k.ch < 0x7F && k.scan != 0 && !keypad(k.scan))
    fuzz::check(k.scan == console::us_scan(k.ch), "ASCII off its US key: " + shown(k));
}

// Gaps between reads, on either side of the Esc wait and the paste gap.
constexpr int kGaps[] = {0, 0, 0, 1, 2, 5, 10, 30, 60, 99, 100, 101, 150, 999, 1000, 1001};

std::size_t take_all(KeyDecoder& d, Millis now) {
  std::size_t n = 0;
  while (const auto k = d.next(now)) {
    check_key(*k);
    ++n;
  }
  return n;
}

// A string made of the input's bytes: whatever its text, it gives no key, it ends at its
// BEL or ST, and a DCS > | reply short enough to be kept is the terminal's version.
void check_string(const std::uint8_t* data, std::size_t size) {
  static constexpr char kIntroducers[] = {']', 'P', 'X', '^', '_'};
  if (size == 0) return;
  std::string body;
  for (std::size_t i = 1; i < size; ++i)
    if (data[i] != 0x07 && data[i] != 0x1b) body += static_cast<char>(data[i]);
  const char introducer = kIntroducers[data[0] % 5];
  const bool st = (data[0] & 0x80) != 0;
  const std::string s = std::string("\x1b") + introducer + body + (st ? "\x1b\\" : "\x07") + "z";
  KeyDecoder d;
  d.feed({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, Millis{0});
  const auto key = d.next(Millis{0});
  fuzz::check(key == console::typed_key('z'), "a string gave a key or ate the one after it");
  fuzz::check(!d.next(Millis{0}).has_value() && !d.deadline(), "a string left bytes behind");
  const bool version = introducer == 'P' && body.starts_with(">|") &&
                       body.size() <= terminal::KeyTokenizer::kMaxString;
  fuzz::check(
      d.reports().terminal_version == (version ? std::optional(body.substr(2)) : std::nullopt),
      "the terminal's version is not the DCS > | text");
}

}  // namespace

// Input: reads, each a control byte (low nibble: length - 1, high: the gap before it) and
// its bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  KeyDecoder d;
  Millis now{1000};
  std::size_t fed = 0;
  std::size_t keys = 0;
  while (in.remaining_bytes() > 0) {
    const std::uint8_t control = in.ConsumeIntegral<std::uint8_t>();
    now += Millis(kGaps[control >> 4]);
    keys += take_all(d, now);  // what the wait settled before the read
    const std::vector<std::uint8_t> read = in.ConsumeBytes<std::uint8_t>((control & 0x0F) + 1u);
    d.feed(read, now);
    fed += read.size();
    keys += take_all(d, now);
    if (const auto due = d.deadline()) {
      fuzz::check(*due > now, "a deadline already passed: next() should have settled it");
      fuzz::check(*due <= now + std::max(KeyDecoder::kEscWait, KeyDecoder::kPasteGap),
                  "a deadline beyond the Esc wait and the paste's");
    }
  }
  if (const auto due = d.deadline()) {
    now = *due;
    keys += take_all(d, now);
  }
  fuzz::check(!d.deadline().has_value(), "bytes still undecided after the Esc wait");
  fuzz::check(keys <= fed, "more keys than bytes");
  // Nothing is left half-decoded: the next key comes out as itself.
  const std::uint8_t z = 'z';
  d.feed({&z, 1}, now + Millis(1));
  const auto next = d.next(now + Millis(1));
  fuzz::check(next == console::typed_key('z'), "the key after the input is not itself");
  fuzz::check(!d.next(now + Millis(1)).has_value(), "a key from nothing");
  check_string(data, size);
  return 0;
}
