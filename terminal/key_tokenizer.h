// The key decoder's first half: terminal input cut into whole sequences, strings dropped whole.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace terminal {

// Longest control sequence held while it waits for its final byte.
inline constexpr std::size_t kMaxSequenceBytes = 32;

// A sequence's parameter or intermediate bytes, held in the sequence itself: none is
// longer than kMaxSequenceBytes, so cutting a key's sequence allocates nothing, and the
// code a key runs stays short (a key's cost on a cold cache follows its code lines).
class SequenceBytes {
 public:
  // Keeps at most kMaxSequenceBytes of [first, last).
  void assign(const std::uint8_t* first, const std::uint8_t* last) {
    size_ = static_cast<std::uint8_t>(
        std::min<std::size_t>(static_cast<std::size_t>(last - first), kMaxSequenceBytes));
    std::copy_n(first, size_, bytes_.begin());
  }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const char* begin() const { return bytes_.data(); }
  const char* end() const { return bytes_.data() + size_; }
  char operator[](std::size_t i) const { return bytes_[i]; }
  operator std::string_view() const { return {bytes_.data(), size_}; }
  friend bool operator==(const SequenceBytes& a, std::string_view b) {
    return std::string_view(a) == b;
  }

 private:
  std::array<char, kMaxSequenceBytes> bytes_{};
  std::uint8_t size_ = 0;
};

// One whole sequence, as the terminal's syntax makes it; what it means is the key
// mapping's business.
struct Sequence {
  enum class Kind : std::uint8_t {
    kByte,           // a byte below 0x80 other than ESC: `byte`
    kChar,           // a character: UTF-8, or any character of a bracketed paste: `code`
    kEsc,            // an ESC that starts nothing
    kEscByte,        // ESC and a byte below 0x80 that starts no sequence: `byte`
    kCsi,            // ESC [ params intermediates final: `final` in `byte`
    kSs3,            // ESC O params intermediates final: `final` in `byte`
    kLinuxFunction,  // ESC [ [ and a byte: `byte`
    kString,         // a control string ended by BEL or ST: `byte` its introducer, `text`
  };
  Kind kind = Kind::kByte;
  // An ESC came before a CSI, SS3 or Linux function sequence (rxvt's Alt).
  bool meta = false;
  std::uint8_t byte = 0;
  char32_t code = 0;
  SequenceBytes params;         // parameter bytes 0x30-0x3F
  SequenceBytes intermediates;  // intermediate bytes 0x20-0x2F
  std::string text;             // a string's bytes between its introducer and its end
};

// Holds the bytes that do not make a whole sequence yet. Dropped whole, never handed on:
// sequences cut short by a byte that does not belong, over-long ones, X10 mouse reports,
// malformed UTF-8, strings that are not ended by BEL or ST.
class KeyTokenizer {
 public:
  // The rest of a sequence longer than this is swallowed (the longest real ones, mouse
  // reports, stay well under it).
  static constexpr std::size_t kMaxSequence = kMaxSequenceBytes;
  // Most of a string's text kept; past it the string is still dropped up to its end.
  static constexpr std::size_t kMaxString = 256;

  void feed(std::span<const std::uint8_t> bytes);
  // The next whole sequence; nothing when what is held needs more bytes. `stalled`: no
  // more bytes are coming for what is held, so each call gives a sequence or settles
  // what is unfinished, until nothing is held.
  std::optional<Sequence> next(bool stalled);

  // Bytes are held, or a paste, a string or an over-long sequence is open.
  bool holding() const { return held() > 0 || swallowing_ || pasting_ || in_string_; }
  // Inside a paste or a string with no byte held: only a gap in the input ends it.
  bool open_ended() const { return held() == 0 && (pasting_ || in_string_); }
  // Bytes held that make no sequence yet.
  std::size_t held() const { return pending_.size() - at_; }

 private:
  struct Step;
  std::optional<Step> paste(std::span<const std::uint8_t> b, bool stalled);
  std::optional<Step> string(std::span<const std::uint8_t> b, bool stalled);
  void settle(bool stalled);

  std::vector<std::uint8_t> pending_;  // bytes from at_ on are not used yet
  std::size_t at_ = 0;
  bool swallowing_ = false;  // inside an over-long sequence, dropping its rest
  bool pasting_ = false;     // between a bracketed paste's marks
  bool in_string_ = false;   // inside a control string
  std::uint8_t introducer_ = 0;
  std::string string_text_;
  bool string_cut_ = false;  // the string ran past kMaxString
};

}  // namespace terminal
