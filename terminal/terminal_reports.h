// What the terminal answered to the start-up queries: keyboard protocol, synchronized output, who.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace terminal {

// The answers as they have come so far. The queries go out together with the device
// attributes request last; every terminal answers that one, and answers in order, so once
// it has come a query still unanswered will never be.
struct TerminalReports {
  // CSI ? flags u: the terminal speaks the progressive keyboard protocol.
  std::optional<int> keyboard_flags;
  // CSI ? 2026 ; Ps $ y: the state of the synchronized-output mode (0 unknown to the
  // terminal, 1 set, 2 reset, 3 always set, 4 always reset).
  std::optional<int> synchronized_output_mode;
  // CSI ? … c: the primary device attributes.
  bool device_attributes = false;
  // DCS > | text ST: the terminal's name and version, as it gives them (XTVERSION).
  std::optional<std::string> terminal_version;
  // CSI > Pp ; Pv ; Pc c: the secondary device attributes' parameters (DA2).
  std::optional<std::vector<int>> secondary_attributes;

  // The terminal holds frames back between the synchronized-update marks.
  bool synchronized_output() const {
    return synchronized_output_mode && *synchronized_output_mode >= 1 &&
           *synchronized_output_mode <= 3;
  }
  friend bool operator==(const TerminalReports&, const TerminalReports&) = default;
};

}  // namespace terminal
