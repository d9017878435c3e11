// A console that checks every screen operation the engine makes before a scripted console
// carries it out: on the screen, the credit row's last cell and row 0 untouched by teletype.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"
#include "support/script_console.h"

namespace testing_support {

// Thrown when the engine goes on drawing without ever waiting for a key again.
struct Runaway {};

// Passes every operation on to a ScriptConsole after checking that it keeps to the
// screen, leaves row 0's last cell alone, and never scrolls by teletype. Faults are
// counted and the first few described; a run of 200000 operations without a key
// read throws Runaway.
class CheckingConsole : public console::Console {
 public:
  explicit CheckingConsole(ScriptConsole& inner) : inner_(inner) {}

  void set_cursor(console::Position p) override;
  console::Position get_cursor() const override { return inner_.get_cursor(); }
  void write_char(std::uint8_t ch, std::uint8_t attr, int count) override;
  void scroll_up(console::Rect r, int lines, std::uint8_t fill) override;
  void scroll_down(console::Rect r, int lines, std::uint8_t fill) override;
  void teletype(std::uint8_t ch) override;
  console::Key read_key() override;

  std::vector<std::string> faults;
  int fault_count = 0;
  // The faults described, one a line.
  std::string report() const;

 private:
  void step();
  void check_rect(const console::Rect& r, int lines);
  void expect(bool ok, const char* what, console::Position p, int count = 0);

  ScriptConsole& inner_;
  int since_read_ = 0;
};

// Every key the viewer reads, some of them in several guises: the keys random scripts
// draw from far more often than a random pair.
std::vector<console::Key> key_pool();

}  // namespace testing_support
