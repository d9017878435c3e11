// UTF-8: every code point round-trips; malformed bytes are invalid up to the byte that breaks them.
#include "console/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

using console::decode_utf8;
using Status = console::Utf8Char::Status;

TEST(Utf8, EveryCodePointDecodesAsItWasEncoded) {
  for (char32_t c = 0; c <= 0x10FFFF; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;          // surrogates have no UTF-8 form
    // The extra byte makes the expected length bytes.size() - 1, so a decoder that simply reported
    // the whole input as one character would fail.
    const std::string bytes = console::utf8(c) + "x";  // a byte after it must not be taken
    const console::Utf8Char got = decode_utf8(bytes);
    // ASSERT stops at the first bad code point; EXPECT could report over a million failures.
    ASSERT_EQ(got.status, Status::kOk) << std::hex << static_cast<std::uint32_t>(c);
    ASSERT_EQ(static_cast<std::uint32_t>(got.code), static_cast<std::uint32_t>(c));
    ASSERT_EQ(got.length, bytes.size() - 1) << std::hex << static_cast<std::uint32_t>(c);
  }
}

struct Case {
  const char* name;
  // Built from a plain literal, the view ends at the first zero byte, so a case containing \x00
  // would need an explicit length.
  std::string_view bytes;
  Status status;
  std::size_t length;  // invalid: the bytes to skip
};

// Incomplete input has length 0, since more bytes could still finish it. Invalid input is skipped
// up to the offending byte: E2 82 followed by A skips 2 and leaves the A to be decoded, whereas E0
// 80 skips 1 because 80 cannot follow E0. The literals before "A" are split because A is a hex
// digit and would otherwise be read as part of the escape.
const Case kCases[] = {
    {"Empty", "", Status::kIncomplete, 0},
    {"TwoByteLeadAlone", "\xC3", Status::kIncomplete, 0},
    {"FourByteLeadAndTwo", "\xF0\x9F\x98", Status::kIncomplete, 0},
    {"StrayContinuation", "\x80", Status::kInvalid, 1},
    {"OverlongTwoByteLead", "\xC0\xAF", Status::kInvalid, 1},
    {"LeadPastTheRange", "\xF5\x80\x80\x80", Status::kInvalid, 1},
    {"FeNeverUsed", "\xFE", Status::kInvalid, 1},
    {"OverlongThreeByte", "\xE0\x80\xAF", Status::kInvalid, 1},
    {"Surrogate", "\xED\xA0\x80", Status::kInvalid, 1},
    {"OverlongFourByte", "\xF0\x80\x80\x80", Status::kInvalid, 1},
    {"PastU10FFFF", "\xF4\x90\x80\x80", Status::kInvalid, 1},
    {"AsciiCutsTheSecondByte",
     "\xC3"
     "A",
     Status::kInvalid, 1},
    {"AsciiCutsTheThirdByte",
     "\xE2\x82"
     "A",
     Status::kInvalid, 2},
    {"NewLeadCutsTheFourthByte", "\xF0\x9F\x98\xC3\xA9", Status::kInvalid, 3},
};

class Utf8Malformed : public testing::TestWithParam<Case> {};

TEST_P(Utf8Malformed, SaysHowFarToSkip) {
  const Case& c = GetParam();
  const console::Utf8Char got = decode_utf8(c.bytes);
  EXPECT_EQ(got.status, c.status);
  EXPECT_EQ(got.length, c.length);
}

// The name becomes part of the test's name, so it must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Bytes, Utf8Malformed, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
