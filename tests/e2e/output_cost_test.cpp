// Output leanness in a real terminal emulator: unchanged redraws, one-line scrolls and pages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pty/key_script.h"
#include "pty/metered_run.h"
#include "pty/output_audit.h"
#include "pty/output_budget.h"
#include "pty/reading_run.h"
#include "viewer/screen_layout.h"

namespace e2e {
namespace {

const char* const kF1 = pty::xterm::kFunction[0];

using viewer::kTextBottom;
using viewer::kTextTop;
constexpr console::Position kWaitingCursor{viewer::kStatusRow, console::kColumns - 1};

// A fresh run of a program with its first frame drawn.
class ViewerRun {
 public:
  explicit ViewerRun(const char* program) : metered_(pty::terminal_launch(program)) {
    const pty::KeyCost first = metered_.start();
    EXPECT_TRUE(first.settled) << program << ": no first frame";
    auditor_.audit(first.output);
  }
  pty::KeyCost press(const std::string& key) {
    pty::KeyCost cost = metered_.press(key);
    EXPECT_TRUE(cost.settled) << "no end of output for the key";
    audit_ = auditor_.audit(cost.output);
    return cost;
  }
  const pty::OutputAudit& audit() const { return audit_; }
  pty::MeteredRun& metered() { return metered_; }

 private:
  pty::MeteredRun metered_;
  pty::OutputAuditor auditor_;
  pty::OutputAudit audit_;
};

std::string row_text(const pty::ScreenShot& s, int row) {
  std::string out;
  for (int c = 0; c < s.columns; ++c) out += pty::utf8(s.at(row, c).glyph);
  return out;
}

// Keys that redraw, or leave alone, a screen they do not change: the terminal must be sent
// nothing at all.
TEST(OutputCost, RedrawThatChangesNothingSendsNoCells) {
  struct Case {
    const char* what;
    const char* program;
    std::vector<std::string> before;
    std::string key;
  };
  const Case cases[] = {
      {"PgUp at the top", CATALOG_PATH, {}, pty::xterm::kPgUp},
      {"Up at the top", CATALOG_PATH, {}, pty::xterm::kUp},
      {"Left at column 1 (a full redraw)", CATALOG_PATH, {}, pty::xterm::kLeft},
      {"Shift+F1 (no command)", CATALOG_PATH, {}, pty::xterm::kShiftF1},
      {"End on the last page (a full redraw)", CATALOG_PATH, {pty::xterm::kEnd}, pty::xterm::kEnd},
      {"PgDn on the last page (a full redraw)",
       PURCHASE_PATH,
       {pty::xterm::kEnd},
       pty::xterm::kPgDn},
      {"F1 with no label in the document (a full redraw)", PURCHASE_PATH, {}, kF1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewerRun run(c.program);
    for (const std::string& key : c.before) run.press(key);
    const pty::KeyCost cost = run.press(c.key);
    EXPECT_TRUE(run.metered().running());
    EXPECT_EQ(cost.change.cells, 0);
    EXPECT_LE(cost.output.size(), pty::kUnchangedFrameBytes) << "sent: " << cost.output;
    EXPECT_EQ(run.metered().screen().cursor(), kWaitingCursor);
  }
}

// Down and Up move the window by one row on the terminal and send about one row.
TEST(OutputCost, OneLineScrollSendsAboutOneRow) {
  for (const char* program : {CATALOG_PATH, PURCHASE_PATH}) {
    SCOPED_TRACE(program);
    ViewerRun run(program);
    for (const auto& [key, new_row] :
         {std::pair{pty::xterm::kDown, kTextBottom}, {pty::xterm::kUp, kTextTop}}) {
      for (int press = 1; press <= 10; ++press) {
        SCOPED_TRACE(std::string(key == pty::xterm::kDown ? "Down " : "Up ") +
                     std::to_string(press));
        const pty::ScreenShot before = pty::shoot(run.metered().screen());
        const pty::KeyCost cost = run.press(key);
        const pty::ScreenShot after = pty::shoot(run.metered().screen());
        // The rows that stay in view moved by one: this was a scroll, not a new page.
        for (int r = kTextTop; r < kTextBottom; ++r) {
          const int from = key == pty::xterm::kDown ? r + 1 : r;
          const int to = key == pty::xterm::kDown ? r : r + 1;
          ASSERT_EQ(row_text(after, to), row_text(before, from)) << "row " << to;
        }
        EXPECT_LE(cost.output.size(), pty::scroll_budget(before, after, new_row))
            << "new row " << pty::row_utf8_bytes(after, new_row) << " B of UTF-8";
        // libvterm does not have synchronized output: none is sent.
        EXPECT_EQ(run.audit().sync_begins, 0);
      }
    }
  }
}

// Each page costs little more than the UTF-8 of the cells it changes, in one write, with
// colours set only where they change.
TEST(OutputCost, PageCostsLittleMoreThanItsGlyphs) {
  for (const char* program : {CATALOG_PATH, PURCHASE_PATH}) {
    SCOPED_TRACE(program);
    ViewerRun run(program);
    for (int page = 1; page <= 20; ++page) {
      const pty::KeyCost cost = run.press(pty::xterm::kPgDn);
      if (cost.change.cells == 0) break;  // the last page, redrawn the same
      SCOPED_TRACE("PgDn " + std::to_string(page));
      EXPECT_LE(cost.output.size(), pty::page_budget(cost.change))
          << cost.change.cells << " cells changed, " << cost.change.utf8_bytes
          << " B of UTF-8; sent "
          << static_cast<double>(cost.output.size()) / static_cast<double>(cost.change.utf8_bytes)
          << " times that";
      EXPECT_EQ(run.audit().sync_begins, 0);
      EXPECT_EQ(cost.writes, 1);
      EXPECT_EQ(run.audit().idle_sgr, 0);
    }
  }
}

}  // namespace
}  // namespace e2e
