// Terminal capabilities: the terminfo reading, the proven additions and the colour choice.
#include "terminal/capabilities.h"

#include <term.h>

#include <string_view>

namespace terminal {
namespace {

// A string capability's value; tigetstr gives (char*)-1 for a name that is no string
// capability, null when absent.
std::optional<std::string_view> string_capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<char*>(-1)) return std::nullopt;
  return value;
}

bool has_string(const char* name) {
  const auto value = string_capability(name);
  return value && !value->empty();
}

bool string_is(const char* name, std::string_view want) { return string_capability(name) == want; }

bool starts_with(const std::optional<std::string>& s, std::string_view prefix) {
  return s && s->starts_with(prefix);
}

}  // namespace

std::optional<Description> read_description(const std::string& term) {
  int error = 0;
  // Descriptor -1: only the description is wanted, not the terminal's size.
  if (setupterm(term.c_str(), -1, &error) != 0) return std::nullopt;  // OK is 0
  Description d;
  d.cursor_addressing = has_string("cup");
  d.colours = tigetnum("colors");
  d.back_colour_erase = tigetflag("bce") > 0;
  d.erase_characters = has_string("ech");
  d.erase_line = has_string("el");
  d.repeat = has_string("rep");
  d.scroll_region = has_string("csr");
  // DECSC and DECRC save and restore the rendition with the position; the presenter counts
  // on that, which SCO's CSI s and CSI u do not do.
  d.cursor_save = string_is("sc", "\x1b\x37") && string_is("rc", "\x1b\x38");  // ESC 7, ESC 8
  del_curterm(cur_term);
  cur_term = nullptr;
  return d;
}

Capabilities capabilities_for(const std::optional<Description>& description,
                              const Environment& environment) {
  Capabilities c;
  if (!environment.term) {
    c.cursor_addressing = false;
    return c;
  }
  // An unknown type: the ANSI terminal the viewer has always spoken to, with nothing
  // that a plain one might lack.
  const Description d = description.value_or(Description{true, 8, false, false, true, false, true});
  c.cursor_addressing = d.cursor_addressing;
  c.erase_in_background = d.back_colour_erase;
  c.erase_characters = d.erase_characters;
  c.erase_line = d.erase_line;
  c.repeat = d.repeat;
  c.scroll_region = d.scroll_region;
  c.cursor_save = d.cursor_save;
  // tmux's own descriptions list no bce, ech or rep, yet tmux 3.3 does all three; the
  // end-to-end tests prove it in a tmux pane.
  if (environment.inside_tmux &&
      (starts_with(environment.term, "tmux") || starts_with(environment.term, "screen"))) {
    c.erase_in_background = true;
    c.erase_characters = true;
    c.repeat = true;
    c.repeat_beyond_ascii = false;
  }
  if (environment.no_color || d.colours < 8) {
    c.colours = ColourMode::kMonochrome;
  } else {
    c.colours = colour_mode_for(environment.term->c_str(),
                                environment.colorterm ? environment.colorterm->c_str() : nullptr);
  }
  return c;
}

}  // namespace terminal
