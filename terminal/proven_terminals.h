// Terminals known by their answers (XTVERSION, DA2): what each is proven to do beyond its TERM.
#pragma once

#include <optional>
#include <string_view>

#include "terminal/capabilities.h"
#include "terminal/terminal_reports.h"

namespace terminal {

// A terminal recognised by what it answers, and what it does whatever TERM says.
struct ProvenTerminal {
  std::string_view name;
  // Its XTVERSION text starts with this; empty: never recognised so.
  std::string_view version_prefix = {};
  // Its DA2 reply's first parameter (the terminal type); nothing: never recognised so.
  std::optional<int> secondary_type = std::nullopt;
  // And its firmware version (the second), where the type alone names no one terminal.
  std::optional<int> secondary_version = std::nullopt;
  bool erase_in_background = false;
  bool erase_characters = false;
  bool repeat = false;
  char32_t repeat_below = kRepeatAscii;
  bool cursor_save = false;
  // The line-drawing set, by the form TERM's description gives (none: not used).
  bool line_drawing = false;
  // Synchronized output is not in the table: every terminal here that has it says so in
  // its DECRQM answer, and that answer decides.
};

// The terminal the answers name, from the version text first and then the DA2 type;
// nothing when they name none in the table.
const ProvenTerminal* proven_terminal(const TerminalReports& reports);

// The capabilities `hinted` (from TERM, its terminfo description and $TMUX) with what
// the terminal's answers prove: a terminal the table knows gets its proven set (more,
// never less, than the hint), and synchronized output is on where the DECRQM answer
// says the terminal has it (or the hint already had it).
Capabilities with_answers(const Capabilities& hinted, const TerminalReports& reports);

}  // namespace terminal
