// The console of a web page: the screen painted into the page's rows, keys from its events.
#pragma once

#include <array>
#include <deque>
#include <optional>

#include "console/console.h"
#include "web/page.h"
#include "web/row_markup.h"

namespace web {

// Paints only the rows that changed since the last time, and only when the viewer waits
// for a key, as the terminal console presents before it blocks.
class WebConsole : public console::ScreenConsole {
 public:
  explicit WebConsole(Page& page) : page_(page) {}

  console::Key read_key() override;
  // Shows the screen as the viewer left it, when it has ended.
  void present();

 private:
  Page& page_;
  std::deque<console::Key> pending_;
  std::array<std::optional<Row>, console::kRows> shown_{};
  std::optional<console::Position> cursor_shown_;
};

}  // namespace web
