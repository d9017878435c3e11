// What the web console and the page's file service need from the page around them.
#pragma once

#include <string>

#include "console/text_screen.h"

namespace web {

// Something the reader did on the page: a key pressed (its KeyboardEvent key name and
// modifiers) or a text pasted.
struct PageEvent {
  enum class Kind { kKey, kPaste };
  Kind kind = Kind::kKey;
  std::string text;  // the key's name ("ArrowUp", "F3", "a") or the pasted text, UTF-8
  bool shift = false;
  bool ctrl = false;
  bool alt = false;
  bool meta = false;
};

class Page {
 public:
  virtual ~Page() = default;
  // Replaces the markup of screen row `row` (0 … 24).
  virtual void paint_row(int row, const std::string& markup) = 0;
  // Shows the cursor at `p`, or hides it when `p` is off the screen.
  virtual void place_cursor(console::Position p) = 0;
  // Waits, without blocking the page, until the reader does something.
  virtual PageEvent next_event() = 0;
  // Opens the browser's print dialog for a text (UTF-8).
  virtual void print_text(const std::string& text) = 0;
  // Offers a text (UTF-8) as a download under `name`.
  virtual void download(const std::string& name, const std::string& text) = 0;
};

}  // namespace web
