// Small helpers the tests share: byte copies, key lists joined and repeated, repeated text,
// and the status row's Row and Col as the user reads them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "support/script_console.h"

namespace testing_support {

using Keys = std::vector<console::Key>;

// An image or text the test may change or keep: the bytes of a span.
std::vector<std::uint8_t> copy(std::span<const std::uint8_t> bytes);

// Key lists in the order typed.
Keys operator+(Keys a, const Keys& b);
Keys repeat(console::Key key, int n);
std::string repeat(std::string_view text, int n);

// The status row from its Row digits to the end of its Col digits: "0001,Col=006".
std::string row_and_col(const ScriptConsole& console);

}  // namespace testing_support
