// Terminal capabilities: the terminfo reading, the proven additions and the colour choice.
#include "terminal/capabilities.h"

#include <term.h>

#include <string_view>

#include "terminal/line_drawing.h"
#include "terminal/sequences.h"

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

// How a terminfo capability grants a member of Capabilities.
enum class Kind {
  kFlag,      // a boolean capability that is set
  kString,    // a string capability that is present and not empty
  kStringIs,  // a string capability that is exactly `value`
};

struct TerminfoEntry {
  const char* name;
  Kind kind;
  bool Capabilities::*member;
  std::string_view value = {};  // for kStringIs
};

// The terminfo capabilities the presenter's choices rest on. The number of colours is read
// on its own: it chooses a colour mode rather than granting a member.
constexpr TerminfoEntry kTerminfoEntries[] = {
    {.name = "cup", .kind = Kind::kString, .member = &Capabilities::cursor_addressing},
    {.name = "bce", .kind = Kind::kFlag, .member = &Capabilities::erase_in_background},
    {.name = "ech", .kind = Kind::kString, .member = &Capabilities::erase_characters},
    {.name = "el", .kind = Kind::kString, .member = &Capabilities::erase_line},
    {.name = "rep", .kind = Kind::kString, .member = &Capabilities::repeat},
    {.name = "csr", .kind = Kind::kString, .member = &Capabilities::scroll_region},
    // DECSC and DECRC save and restore the rendition with the position; the presenter
    // counts on that, which SCO's CSI s and CSI u do not do.
    {.name = "sc",
     .kind = Kind::kStringIs,
     .member = &Capabilities::cursor_save,
     .value = "\x1b\x37"},
    {.name = "rc",
     .kind = Kind::kStringIs,
     .member = &Capabilities::cursor_save,
     .value = "\x1b\x38"},
};

bool holds(const TerminfoEntry& e) {
  switch (e.kind) {
    case Kind::kFlag:
      return tigetflag(e.name) > 0;
    case Kind::kString:
      return has_string(e.name);
    case Kind::kStringIs:
      return string_is(e.name, e.value);
  }
  return false;
}

// Whether acsc, the description's map of the line-drawing glyphs to the bytes that show
// them, maps every glyph we use to its VT100 byte.
bool maps_vt100_glyphs() {
  const auto acsc = string_capability("acsc");
  if (!acsc) return false;
  for (const LineDrawingGlyph& g : kLineDrawingGlyphs) {
    bool found = false;
    for (std::size_t i = 0; i + 1 < acsc->size() && !found; i += 2)
      found = (*acsc)[i] == g.byte && (*acsc)[i + 1] == g.byte;
    if (!found) return false;
  }
  return true;
}

// The description's way to the line-drawing set (smacs, rmacs, enacs), if it is one of the
// two VT100 forms the presenter knows.
LineDrawing line_drawing_form() {
  if (!maps_vt100_glyphs()) return LineDrawing::kNone;
  if (string_is("smacs", kLineDrawingInG0) && string_is("rmacs", kAsciiInG0))
    return LineDrawing::kDesignate;
  if (string_is("smacs", kShiftOut) && string_is("rmacs", kShiftIn) &&
      string_is("enacs", kLineDrawingInG1))
    return LineDrawing::kShift;
  return LineDrawing::kNone;
}

}  // namespace

std::optional<Description> read_description(const std::string& term) {
  int error = 0;
  // Descriptor -1: only the description is wanted, not the terminal's size.
  if (setupterm(term.c_str(), -1, &error) != 0) return std::nullopt;  // OK is 0
  Description d;
  // A member that several entries grant needs them all.
  for (const TerminfoEntry& e : kTerminfoEntries) d.grants.*e.member = true;
  for (const TerminfoEntry& e : kTerminfoEntries)
    d.grants.*e.member = d.grants.*e.member && holds(e);
  d.colours = tigetnum("colors");
  d.grants.line_drawing_form = line_drawing_form();
  del_curterm(cur_term);
  cur_term = nullptr;
  return d;
}

Capabilities capabilities_for(const std::optional<Description>& description,
                              const Environment& environment) {
  if (!environment.term) return Capabilities{.cursor_addressing = false};
  const Description d = description.value_or(kPlainAnsi);
  Capabilities c = d.grants;
  // tmux's own descriptions list no bce, ech or rep, yet tmux 3.3 does all three; the
  // end-to-end tests prove it in a tmux pane, and its line drawing by the description's
  // form. Under another TERM in a pane (screen started inside tmux) the terminal is
  // whatever TERM names. A description that names the line-drawing set proves nothing:
  // many terminals under xterm's TERM draw it badly or not at all.
  c.line_drawing = false;
  if (environment.inside_tmux &&
      (starts_with(environment.term, "tmux") || starts_with(environment.term, "screen"))) {
    c.erase_in_background = true;
    c.erase_characters = true;
    c.repeat = true;
    c.line_drawing = c.line_drawing_form != LineDrawing::kNone;
  }
  // tmux ignores REP after a glyph beyond ASCII whatever TERM says; so do most terminals.
  c.repeat_below = kRepeatAscii;
  if (environment.no_color || d.colours < 8) {
    c.colours = ColourMode::kMonochrome;
  } else {
    c.colours = colour_mode_for(environment.term->c_str(),
                                environment.colorterm ? environment.colorterm->c_str() : nullptr);
  }
  return c;
}

}  // namespace terminal
