// The output budgets, counted from the emulated screen before and after a key.
#include "pty/output_budget.h"

namespace pty {

std::size_t scroll_budget(const ScreenShot& before, const ScreenShot& after, int new_row) {
  const int status_row = after.rows - 1;
  return row_utf8_bytes(after, new_row) + change(before, after, 0, 0).utf8_bytes +
         change(before, after, status_row, status_row).utf8_bytes + kScrollAllowance;
}

std::size_t page_budget(const Change& change) {
  return static_cast<std::size_t>(kPageFactor * static_cast<double>(change.utf8_bytes)) +
         kPageAllowance;
}

}  // namespace pty
