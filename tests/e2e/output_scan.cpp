// The raw output checker: a small ECMA-48 and UTF-8 scanner that names the first byte at fault.
#include "e2e/output_scan.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "pty/escape_reader.h"

namespace e2e {
namespace {

// Shows up to 16 bytes before the fault and 15 after it, with the faulty byte in brackets: for
// byte 20 of 100 these are bytes 4 to 35.
std::string fault(std::string_view out, std::size_t at, const std::string& what) {
  std::string context;
  // Positions are unsigned, so subtracting 16 near the start would wrap to a huge index.
  const std::size_t from = at < 16 ? 0 : at - 16;
  const std::size_t to = std::min(out.size(), at + 16);
  for (std::size_t i = from; i < to; ++i) {
    char hex[8];
    std::snprintf(hex, sizeof hex, i == at ? "[%02X]" : "%02X ",
                  static_cast<unsigned char>(out[i]));
    context += hex;
  }
  return "byte " + std::to_string(at) + ": " + what + "; around it: " + context;
}

// Length of the UTF-8 character at `at` and its code point; 0 when malformed.
std::size_t utf8_length(std::string_view out, std::size_t at, char32_t& c) {
  const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(out[i]); };
  const std::uint8_t lead = b(at);
  std::size_t n = 0;
  // C0 and C1 could only start overlong forms, 80 to BF are continuation bytes, and anything above
  // F4 would pass 10FFFF; all of these end in the 0 below.
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2;
    c = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3;
    c = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4;
    c = lead & 0x07;
  } else {
    return 0;
  }
  // This has to come before the loop, which reads n - 1 bytes past the lead.
  if (at + n > out.size()) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((b(at + i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E2 82 AC goes from 2 to 82 to 20AC, the euro sign.
    c = c << 6 | (b(at + i) & 0x3F);
  }
  // Indexed by length, the smallest code point that needs that many bytes. E0 80 80 decodes to 0,
  // below 0x800, and is refused as overlong; surrogates are refused too.
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (c < least[n] || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) return 0;
  return n;
}

}  // namespace

std::optional<std::string> first_fault(std::string_view out, bool ascii_only) {
  for (std::size_t i = 0; i < out.size();) {
    const auto byte = static_cast<std::uint8_t>(out[i]);
    if (byte == 0x1B) {
      if (i + 1 >= out.size()) return fault(out, i, "ESC at the end of the output");
      const std::optional<pty::EscapeSequence> seq = pty::escape_sequence(out, i);
      if (seq && seq->csi) {
        i += seq->length;
      } else if (out[i + 1] == '[') {
        return fault(out, i, "CSI sequence that is not well-formed");
      } else if (seq && seq->length == 2 &&
                 (seq->final == 'D' || seq->final == 'M' || seq->final == '7' ||
                  seq->final == '8')) {
        i += 2;  // IND, RI, DECSC, DECRC
      } else if (seq && seq->length == 3 && (seq->params == "(" || seq->params == ")") &&
                 (seq->final == '0' || seq->final == 'B')) {
        i += 3;  // G0 or G1: the line-drawing set or ASCII
      } else {
        return fault(out, i, std::string("escape ESC ") + out[i + 1] + " is not allowed");
      }
    } else if (byte == '\r' || byte == '\n') {
      ++i;  // to the row's start; down one row in the same column
    } else if (byte == 0x0E || byte == 0x0F) {
      ++i;  // SO and SI: to the line-drawing set in G1 and back
    } else if (byte < 0x20 || byte == 0x7F) {
      return fault(out, i, "bare control byte");
    } else if (byte < 0x80) {
      ++i;
    } else if (ascii_only) {
      return fault(out, i, "byte above 0x7F in ASCII output");
    } else {
      char32_t c = 0;
      const std::size_t n = utf8_length(out, i, c);
      if (n == 0) return fault(out, i, "malformed UTF-8");
      if (c < 0xA0) return fault(out, i, "C1 control in UTF-8");
      i += n;
    }
  }
  return std::nullopt;
}

}  // namespace e2e
