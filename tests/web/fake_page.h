// A page for the web library's tests: records what is painted, printed and downloaded, and
// gives scripted events.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "web/page.h"

namespace web_testing {

class FakePage : public web::Page {
 public:
  void paint_row(int row, const std::string& markup) override { painted.emplace_back(row, markup); }
  void place_cursor(console::Position p) override { cursors.push_back(p); }
  // Gives the scripted events in order; past their end, Escape.
  web::PageEvent next_event() override {
    ++waits;
    if (events.empty()) return {.text = "Escape"};
    web::PageEvent e = events.front();
    events.pop_front();
    return e;
  }
  void print_text(const std::string& text) override { printed.push_back(text); }
  void download(const std::string& name, const std::string& text) override {
    downloads.emplace_back(name, text);
  }

  std::deque<web::PageEvent> events;
  int waits = 0;
  std::vector<std::pair<int, std::string>> painted;
  std::vector<console::Position> cursors;
  std::vector<std::string> printed;
  std::vector<std::pair<std::string, std::string>> downloads;
};

}  // namespace web_testing
