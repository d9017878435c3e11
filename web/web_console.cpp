// The web console: changed rows and the cursor to the page, then the next event's keys.
#include "web/web_console.h"

#include "web/key_map.h"

namespace web {

void WebConsole::present() {
  const console::TextScreen& now = screen();
  for (int r = 0; r < console::kRows; ++r) {
    Row row;
    for (int c = 0; c < console::kColumns; ++c) row[c] = now.at(r, c);
    if (shown_[r] == row) continue;
    page_.paint_row(r, row_markup(row));
    shown_[r] = row;
  }
  if (cursor_shown_ != now.cursor()) {
    page_.place_cursor(now.cursor());
    cursor_shown_ = now.cursor();
  }
}

console::Key WebConsole::read_key() {
  while (pending_.empty()) {
    present();
    for (const console::Key key : keys_for(page_.next_event())) pending_.push_back(key);
  }
  const console::Key key = pending_.front();
  pending_.pop_front();
  return key;
}

}  // namespace web
