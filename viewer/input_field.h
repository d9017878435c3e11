// An input field: N character cells and a zero terminator; an empty cell holds 0.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace viewer {

struct InputField {
  static constexpr int kMaxCapacity = 64;

  explicit InputField(int capacity) : capacity(static_cast<std::uint8_t>(capacity)) {}

  // The cells from cell 0 up to the first empty cell, or all of them.
  int text_length() const {
    int n = 0;
    while (n < capacity && cells[n] != 0) ++n;
    return n;
  }
  std::string text() const {
    return std::string(reinterpret_cast<const char*>(cells.data()), text_length());
  }
  void clear() { cells.fill(0); }

  std::uint8_t capacity;
  // Cells 0 .. capacity - 1, then the terminator, which is never written.
  std::array<std::uint8_t, kMaxCapacity + 1> cells{};
};

}  // namespace viewer
