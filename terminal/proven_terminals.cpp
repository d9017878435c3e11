// The table of terminals known by their answers, and the capabilities their answers prove.
#include "terminal/proven_terminals.h"

#include <algorithm>

namespace terminal {
namespace {

// Each row is what the terminal's own documentation or our end-to-end tests show it does.
// REP goes only after ASCII unless a terminal is proven to repeat more: tmux ignores it
// after anything else, xterm after a code point from U+0100 on. The line-drawing set only
// where the end-to-end tests draw it: in tmux (by both forms) and in libvterm.
constexpr ProvenTerminal kProvenTerminals[] = {
    // tmux 3.3 answers DA2 with CSI > 84 ; 0 ; 0 c and XTVERSION with "tmux 3.3a".
    {.name = "tmux",
     .version_prefix = "tmux ",
     .secondary_type = 84,
     .erase_in_background = true,
     .erase_characters = true,
     .repeat = true,
     .cursor_save = true,
     .line_drawing = true},
    // xterm answers XTVERSION with "XTerm(NNN)"; its DA2 type is the VT model it emulates.
    {.name = "xterm",
     .version_prefix = "XTerm(",
     .erase_in_background = true,
     .erase_characters = true,
     .repeat = true,
     .repeat_below = kRepeatLatin1,
     .cursor_save = true},
    // libvterm answers DA2 with CSI > 0 ; 100 ; 0 c and no version; the end-to-end tests
    // and the benchmark run on it and prove it repeats any glyph.
    {.name = "libvterm",
     .secondary_type = 0,
     .secondary_version = 100,
     .erase_in_background = true,
     .erase_characters = true,
     .repeat = true,
     .repeat_below = kRepeatAny,
     .cursor_save = true,
     .line_drawing = true},
    // VTE answers DA2 with CSI > 65 ; version ; 1 c.
    {.name = "VTE",
     .secondary_type = 65,
     .erase_in_background = true,
     .erase_characters = true,
     .cursor_save = true},
    {.name = "kitty",
     .version_prefix = "kitty",
     .erase_in_background = true,
     .erase_characters = true,
     .repeat = true,
     .cursor_save = true},
    {.name = "foot",
     .version_prefix = "foot",
     .erase_in_background = true,
     .erase_characters = true,
     .repeat = true,
     .cursor_save = true},
    {.name = "WezTerm",
     .version_prefix = "WezTerm",
     .erase_in_background = true,
     .erase_characters = true,
     .repeat = true,
     .cursor_save = true},
};

}  // namespace

const ProvenTerminal* proven_terminal(const TerminalReports& reports) {
  if (reports.terminal_version) {
    for (const ProvenTerminal& t : kProvenTerminals)
      if (!t.version_prefix.empty() && reports.terminal_version->starts_with(t.version_prefix))
        return &t;
  }
  if (reports.secondary_attributes && !reports.secondary_attributes->empty()) {
    const std::vector<int>& da2 = *reports.secondary_attributes;
    for (const ProvenTerminal& t : kProvenTerminals) {
      if (t.secondary_type != da2.front()) continue;
      if (t.secondary_version && (da2.size() < 2 || da2[1] != *t.secondary_version)) continue;
      return &t;
    }
  }
  return nullptr;
}

Capabilities with_answers(const Capabilities& hinted, const TerminalReports& reports) {
  Capabilities c = hinted;
  c.synchronized_output = hinted.synchronized_output || reports.synchronized_output();
  const ProvenTerminal* t = proven_terminal(reports);
  if (t == nullptr) return c;
  c.erase_in_background = c.erase_in_background || t->erase_in_background;
  c.erase_characters = c.erase_characters || t->erase_characters;
  if (t->repeat) {
    c.repeat = true;
    c.repeat_below = std::max(c.repeat_below, t->repeat_below);
  }
  c.cursor_save = c.cursor_save || t->cursor_save;
  c.line_drawing = c.line_drawing || (t->line_drawing && c.line_drawing_form != LineDrawing::kNone);
  return c;
}

}  // namespace terminal
