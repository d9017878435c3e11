// Keyboard events and pasted text as the PC keys the viewer reads.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"
#include "web/page.h"

namespace web {

// The PC key for a key event, or nothing for a key the viewer has no use for (a modifier
// alone, Ctrl or Meta with a character, which stay the browser's: copy, paste, reload).
std::optional<console::Key> key_for(const PageEvent& event);

// The key names the page keeps from the browser when pressed without Ctrl, Alt or Meta,
// besides single characters: F1 … F10, the arrows and the editing keys. Space-separated.
std::string page_key_names();

// A paste as typed characters without keys of their own, as the terminal's bracketed paste
// gives it: the characters code page 437 holds, line breaks, tabs and controls left out. A
// prompt takes them as text; the command loop ignores them.
std::vector<console::Key> pasted_keys(std::string_view utf8);

// The keys an event gives: one for a key, any number for a paste.
std::vector<console::Key> keys_for(const PageEvent& event);

}  // namespace web
