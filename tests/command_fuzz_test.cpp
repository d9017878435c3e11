// Long seeded random key sequences through the whole viewer: every screen operation stays on
// the screen, and a run ends only by Quit or by the script running out.
#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "programs/images.h"
#include "support/engine.h"
#include "viewer/command_loop.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::ScriptConsole;
namespace keys = testing_support::keys;
using console::Char;
using console::Scan;

// Thrown when the engine goes on drawing without ever waiting for a key again.
struct Runaway {};

// Passes every operation on to a ScriptConsole after checking that it keeps to the
// screen, leaves row 0's last cell and row 0 itself alone, and never scrolls by teletype.
class CheckingConsole : public console::Console {
 public:
  explicit CheckingConsole(ScriptConsole& inner) : inner_(inner) {}

  void set_cursor(console::Position p) override {
    step();
    expect(on_screen(p), "set_cursor", p);
    inner_.set_cursor(p);
  }
  console::Position get_cursor() const override { return inner_.get_cursor(); }
  void write_char(std::uint8_t ch, std::uint8_t attr, int count) override {
    step();
    const auto p = inner_.get_cursor();
    expect(on_screen(p) && count >= 1 && p.column + count <= console::kColumns, "write_char", p,
           count);
    expect(p.row != 0 || p.column + count < console::kColumns, "write_char into row 0 column 79", p,
           count);
    inner_.write_char(ch, attr, count);
  }
  void scroll_up(console::Rect r, int lines, std::uint8_t fill) override {
    check_rect(r, lines);
    inner_.scroll_up(r, lines, fill);
  }
  void scroll_down(console::Rect r, int lines, std::uint8_t fill) override {
    check_rect(r, lines);
    inner_.scroll_down(r, lines, fill);
  }
  void teletype(std::uint8_t ch) override {
    step();
    const auto p = inner_.get_cursor();
    expect(on_screen(p), "teletype", p);
    if (ch == '\n') expect(p.row < console::kRows - 1, "teletype line feed on the last row", p);
    if (ch != '\r' && ch != '\n')
      expect(p.column < console::kColumns - 1, "teletype into column 79", p);
    inner_.teletype(ch);
  }
  console::Key read_key() override {
    since_read_ = 0;
    return inner_.read_key();
  }

  std::vector<std::string> faults;
  int fault_count = 0;

 private:
  static bool on_screen(console::Position p) {
    return p.row >= 0 && p.row < console::kRows && p.column >= 0 && p.column < console::kColumns;
  }
  void step() {
    // A full redraw is about two thousand operations.
    if (++since_read_ > 200000) throw Runaway{};
  }
  void check_rect(const console::Rect& r, int lines) {
    step();
    const bool inside = r.top >= 1 && r.top <= r.bottom && r.bottom < console::kRows &&
                        r.left >= 0 && r.left <= r.right && r.right < console::kColumns;
    expect(inside && lines >= 0 && lines <= r.bottom - r.top + 1, "scroll", {r.top, r.left}, lines);
  }
  void expect(bool ok, const char* what, console::Position p, int count = 0) {
    if (ok) return;
    ++fault_count;
    if (faults.size() >= 5) return;
    std::ostringstream s;
    s << what << " at (" << p.row << "," << p.column << ") count " << count << " after key "
      << inner_.keys_read();
    faults.push_back(s.str());
  }

  ScriptConsole& inner_;
  int since_read_ = 0;
};

// Every key the viewer reads, some of them in several guises, drawn far more often
// than a random pair.
std::vector<console::Key> key_pool() {
  std::vector<console::Key> pool = {keys::kLeft,
                                    keys::kRight,
                                    keys::kHome,
                                    keys::kEnd,
                                    keys::kPgUp,
                                    keys::kPgDn,
                                    keys::kUp,
                                    keys::kDown,
                                    keys::kIns,
                                    keys::kDel,
                                    keys::kEnter,
                                    keys::kBackspace,
                                    keys::kTab,
                                    keys::kSpace,
                                    {Scan::kHome, '7'},
                                    // NumLock on: the keypad's cursor keys with digits
                                    {Scan::kEnd, '1'},
                                    {Scan::kLeft, '4'},
                                    {Scan::kRight, '6'},
                                    {Scan::kIns, '0'},
                                    {Scan::kDelete, '.'},
                                    {Scan::kUp, '8'},
                                    {Scan::kDown, '2'},
                                    {Scan::kCenter, '5'},
                                    {Scan::kPgUp, '9'},
                                    {Scan::kPgDn, '3'},
                                    keys::ctrl('t'),
                                    keys::alt('f'),
                                    keys::ctrl('c'),
                                    keys::alt('n'),
                                    // Ctrl keys
                                    {Scan::kEnter, Char::kCtrlEnter},
                                    {Scan::kBackslash, 0x1C},
                                    {Scan::kBackspace, 0x7F},
                                    keys::ctrl('m'),
                                    keys::ctrl('h'),
                                    // above 0x7F; Shift+F1
                                    {Scan::kNone, 0xE1},
                                    {Scan::kNone, 0x80},
                                    {Scan::kShiftF1, 0}};
  for (int n = 1; n <= 10; ++n) pool.push_back(keys::f(n));
  for (const char c : std::string("tTfFcCnNtfcn0123456789aeE~#*_ -x"))
    pool.push_back(keys::typed(c));
  return pool;
}

std::string repeated(std::string_view s, int n) {
  std::string out;
  for (int k = 0; k < n; ++k) out += s;
  return out;
}

struct Outcome {
  int quits = 0;
  bool closed = false;
};

// Runs the viewer over the keys, starting it again after each Quit, until the script
// is used up. Only Quit and InputClosed may end a run.
Outcome fuzz(std::span<const std::uint8_t> image_bytes, std::uint32_t seed, int length) {
  const std::vector<std::uint8_t> bytes(image_bytes.begin(), image_bytes.end());
  const document::Image image(bytes);
  ScriptConsole script;
  CheckingConsole console(script);
  testing_support::RecordingFileService files;
  viewer::State state(image, console, files);

  std::mt19937 random(seed);
  const auto pool = key_pool();
  std::uniform_int_distribution<int> pick(0, static_cast<int>(pool.size()) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> percent(0, 999);
  for (int k = 0; k < length; ++k) {
    const int roll = percent(random);
    if (roll < 4) {
      script.push(keys::kEsc);  // rare, or the viewer would mostly be quitting
    } else if (roll < 84) {
      script.push(keys::kEnter);  // ends prompts often enough that commands run
    } else if (roll < 180) {
      script.push(
          {static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random))});
    } else {
      script.push(pool[pick(random)]);
    }
  }

  // The state the commands keep must stay sound at every wait for a key.
  const int lines = image.line_count();
  script.on_read = [&] {
    const auto& v = state.view;
    EXPECT_TRUE(v.top_line >= 0 && (v.top_line < lines || v.top_line == 0))
        << "top line " << v.top_line << " after key " << script.keys_read();
    EXPECT_GE(v.offset, 0) << "after key " << script.keys_read();
    EXPECT_LE(state.find_length, 63);
    for (const auto* f : {&state.line_field, &state.find_field, &state.device_field})
      EXPECT_EQ(f->cells[f->capacity], 0);
  };

  Outcome out;
  try {
    for (;;) {
      viewer::run(state);
      ++out.quits;
      EXPECT_EQ(script.row(viewer::kStatusRow), std::string(80, ' '));
      EXPECT_EQ(script.attrs(viewer::kStatusRow), repeated("07", 80));
      EXPECT_EQ(script.get_cursor(), viewer::kExitCursor);
    }
  } catch (const console::InputClosed&) {
    out.closed = true;
  } catch (const Runaway&) {
    ADD_FAILURE() << "no key read for 200000 operations after key " << script.keys_read();
  }
  // Anything else thrown leaves this function and fails the test by itself.
  EXPECT_EQ(console.fault_count, 0) << [&] {
    std::string all;
    for (const auto& f : console.faults) all += f + "\n";
    return all;
  }();
  EXPECT_EQ(script.keys_read(), length);
  return out;
}

// A document that pushes the limits: a line far wider than any offset, a label marker
// beyond the Right key's limit, markup cut at the line end, and only a few lines.
std::vector<std::uint8_t> edge_image() {
  return testing_support::Engine::image_of("~1F" + std::string(1030, 'w') +
                                           "~#1 far out ~70x\n"
                                           "\n~#2\n~\n~#\nabc~0\n" +
                                           std::string(200, '~') + "\n~#3~07end\n");
}

TEST(CommandFuzz, RandomKeysKeepToTheScreen) {
  const auto edge = edge_image();
  const std::pair<const char*, std::span<const std::uint8_t>> documents[] = {
      {"catalog", programs::catalog_image()},
      {"purchase", programs::purchase_image()},
      {"edge", edge},
  };
  for (const auto& [name, image] : documents) {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
      const auto out = fuzz(image, seed, 20000);
      EXPECT_TRUE(out.closed);
      EXPECT_GT(out.quits, 0);  // the sequences are long enough to reach Quit
    }
  }
}

}  // namespace
