// A check of a program's raw terminal output: well-formed escape sequences and printable text only.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace e2e {

// Nothing when every byte is part of a well-formed CSI sequence, an IND, RI, DECSC or
// DECRC (ESC D, ESC M, ESC 7, ESC 8), a CR or an LF (the presenter's moves to the row's start and
// one row down), the line-drawing set or ASCII designated to G0 or G1 (ESC ( 0, ESC ( B, ESC ) 0,
// ESC ) B) and SO and SI, or printable text: UTF-8 without controls, or only ASCII when
// `ascii_only`.
// Otherwise where the first fault is, what it is and the bytes around it. No other escape (OSC,
// DCS, ...) and no other control byte, BS and TAB included, may pass.
std::optional<std::string> first_fault(std::string_view output, bool ascii_only);

}  // namespace e2e
