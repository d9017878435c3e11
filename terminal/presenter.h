// The presenter: the bytes that bring a terminal from what it shows to what the screen holds.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/text_screen.h"
#include "terminal/capabilities.h"
#include "terminal/colour.h"
#include "terminal/terminal_reports.h"

namespace terminal {

enum class GlyphMode {
  kUtf8,   // the code page 437 glyphs as Unicode
  kAscii,  // ASCII look-alikes for a terminal that cannot show UTF-8
};

// The glyph mode for a locale's character set name (nl_langinfo(CODESET)) or, when no
// locale could be loaded, for the locale's name as the environment gives it.
GlyphMode glyph_mode_for(std::string_view codeset_or_locale_name);

struct TerminalSize {
  int rows = console::kRows;
  int columns = console::kColumns;
  friend bool operator==(const TerminalSize&, const TerminalSize&) = default;
};

// A scroll the viewer made on the screen, so that the terminal can make it too. One of
// whole rows (the full width) can become a terminal scroll; a clear (count 0) tells
// which rows were redrawn, where the presenter looks for a shift of their contents.
struct ScrollHint {
  console::Rect rect;
  int lines = 0;
  bool up = true;  // rows move up: the terminal's scroll-up (index at the bottom)
};

// Hands the terminal back, after Presenter::hand_back(): autowrap on, default colours.
// The cursor was never hidden, so nothing shows it.
inline constexpr std::string_view kLeaveSequence = "\x1b[?7h\x1b[m";
// The same from anywhere, even mid-frame (a signal): ends a frame's synchronized
// update, puts ASCII back in G0 and shifts to it (a frame may stop inside the line-drawing
// set), drops any scroll region, then goes to the bottom row and clears it for the shell.
// Each sequence starts with ESC, which also cuts short a sequence left unfinished; SI
// follows one.
inline constexpr std::string_view kAbortSequence =
    "\x1b[?2026l\x1b(B\x0f\x1b[r\x1b[?7h\x1b[m\x1b[999;1H\x1b[K";

// Keeps a model of what the terminal shows and, for each frame, makes the shortest
// byte string it can that changes only what differs, with what the terminal's
// capabilities allow. Pure: no terminal I/O.
//
// Layout: the 80 x 25 screen sits at the terminal's top left. A terminal of exactly
// 24 rows shows screen rows 1 to 24 (the credit row is hidden); one with fewer rows or
// fewer than 80 columns shows only a notice asking for a larger window.
class Presenter {
 public:
  Presenter(GlyphMode glyphs, const Capabilities& capabilities, TerminalSize size = {});

  // The terminal's answers so far: the capabilities given at construction, with what the
  // answers prove (with_answers). Synchronized output (mode 2026) is used only once the
  // terminal has said it has it.
  void take_answers(const TerminalReports& reports);
  const Capabilities& capabilities() const { return capabilities_; }

  // The terminal no longer shows what the model says (first frame, another writer,
  // a resumed job): the next frame erases and paints everything.
  void repaint_all();
  // A new terminal size; a different one repaints everything.
  void resize(TerminalSize size);
  TerminalSize size() const { return size_; }
  // The screen fits the terminal; otherwise a frame is the notice asking for a larger window.
  bool fits() const;
  // A scroll the screen made since the last frame.
  void note_scroll(const ScrollHint& hint);

  // The bytes that make the terminal show `screen` and its cursor. Empty when
  // nothing changed; only a cursor move when only the cursor moved.
  std::string frame(const console::TextScreen& screen);

  // The last frame, for handing the terminal back: `screen` drawn without placing the
  // cursor, then what frames leave set between them (a scroll region) undone. The cursor
  // is left anywhere: the caller moves it next. Empty when nothing changed or is set.
  std::string hand_back(const console::TextScreen& screen);

 private:
  // What one terminal cell shows: a glyph class (the lowest byte with the same glyph)
  // and an attribute; unknown cells are always repainted.
  struct Shown {
    std::uint8_t glyph = 0;
    std::uint8_t attr = 0;
    bool known = false;
    friend bool operator==(const Shown&, const Shown&) = default;
  };
  // A scroll region's top and bottom margins, terminal rows.
  struct Region {
    int top = 0;
    int bottom = 0;
    friend bool operator==(const Region&, const Region&) = default;
  };
  // Every cell of a screen as the terminal is to show it.
  using ShownScreen = std::array<std::array<Shown, console::kColumns>, console::kRows>;
  // A ShownScreen on the heap, so that a draft copies it once and the draft chosen moves
  // into place without a copy: a frame goes through several of them.
  class ShownCells {
   public:
    ShownCells() : rows_(std::make_unique<ShownScreen>()) {}
    ShownCells(const ShownCells& other) : rows_(std::make_unique<ShownScreen>(*other.rows_)) {}
    ShownCells& operator=(const ShownCells& other) {
      if (this != &other) *rows_ = *other.rows_;
      return *this;
    }
    ShownCells(ShownCells&&) noexcept = default;
    ShownCells& operator=(ShownCells&&) noexcept = default;
    std::array<Shown, console::kColumns>& operator[](int row) { return (*rows_)[row]; }
    const std::array<Shown, console::kColumns>& operator[](int row) const { return (*rows_)[row]; }
    ShownScreen& rows() { return *rows_; }

   private:
    std::unique_ptr<ShownScreen> rows_;
  };
  // Where DECSC saved the cursor (terminal row and column), with the pen it saved too.
  struct SavedCursor {
    console::Position at;
    Pen pen;
    friend bool operator==(const SavedCursor&, const SavedCursor&) = default;
  };
  // The model of the terminal that a frame is written against.
  struct TerminalState {
    ShownCells cells;                         // by screen row
    std::optional<console::Position> cursor;  // terminal row and column
    // The row alone, when only the column is in doubt (after the last column).
    std::optional<int> cursor_row;
    Pen pen;
    std::optional<Region> region;  // set by a scroll and kept between frames
    std::optional<SavedCursor> saved;
    // The line-drawing set is on; every frame turns it off before it ends.
    bool line_drawing = false;
    // The shift form's G1 holds the set (its designation was sent), and every save does.
    bool line_drawing_ready = false;
  };
  struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
    std::uint8_t shown = 0;  // console::glyph class
    char32_t code = 0;       // what the bytes encode, for REP's limit
    char line_drawing = 0;   // its byte in the VT100 line-drawing set; 0: not there
  };
  class CursorMoves;  // cursor_moves.h
  class RowWriter;    // row_writer.h
  // One way to write a frame: the bytes and the terminal they leave.
  struct Draft {
    TerminalState terminal;
    std::string body;
    bool drew = false;      // changes cells
    bool can_tear = false;  // changes enough to go inside a synchronized update
    bool given_up = false;  // reached its limit unfinished: never the one sent
  };
  // The frame from `from`: `lead`, the terminal scrolls among `scrolls`, the cells.
  Draft draft(const TerminalState& from, std::string_view lead,
              const std::vector<ScrollHint>& scrolls, const console::TextScreen& screen,
              bool place_cursor, std::size_t limit = std::string::npos) const;
  std::string make_frame(const console::TextScreen& screen, bool place_cursor);

  // A lower bound on the bytes of any frame from the terminal as it is to wanted_ without
  // a terminal scroll; the count stops once it reaches `enough`.
  std::size_t bytes_at_least(std::size_t enough) const;
  using ShownRow = std::array<Shown, console::kColumns>;
  // A hash of a row's cells as bytes.
  static std::uint64_t row_hash(const ShownRow& row);
  // The shift of the rows of `rect` that the most rows of the frame's screen show moved
  // from where the terminal has them, as a scroll; nothing when no row moved.
  std::optional<ScrollHint> find_shift(const console::Rect& rect);
  // Called for every cell of every frame, so here, where the row writer inlines them.
  Shown shown(const console::Cell& cell) const {
    const std::uint8_t glyph = glyphs_[cell.ch].shown;
    // A blank shows only its background: its foreground need never be sent.
    if (glyph == blank_glyph_) return {glyph, blank_backgrounds_[cell.attr], true};
    return {glyph, cell.attr, true};
  }
  bool is_blank(const Shown& shown) const { return shown.glyph == blank_glyph_; }
  // The pen a cell is written in. A blank needs only its background: the pen keeps its
  // foreground (and blink, which a blank does not show) when only those differ.
  Pen pen_for(Pen pen, const console::Cell& cell) const {
    if (glyphs_[cell.ch].shown != blank_glyph_) return cell.attr;
    if (pen && blank_backgrounds_[*pen] == blank_backgrounds_[cell.attr]) return pen;
    return pen ? static_cast<std::uint8_t>((*pen & 0x8F) | (cell.attr & 0x70)) : cell.attr;
  }
  // blank_background() of every attribute in the colour mode, for shown() and pen_for().
  void fill_blank_backgrounds();
  // DECSC at the cursor, once it rests where the frame before left it too.
  void save_resting_cursor(const console::TextScreen& screen, std::string& body);

  int first_row() const;  // the screen row on the terminal's top row
  std::string notice() const;
  // sgr_change() in the terminal's colour mode, remembered (the view holds until the next call).
  std::string_view sgr(Pen from, std::uint8_t to) const {
    return sgr_changes_(from, to, capabilities_.colours);
  }
  mutable SgrChanges sgr_changes_;  // a memory of results, not state a frame depends on

  std::array<Glyph, 256> glyphs_;
  std::uint8_t blank_glyph_ = 0;  // the glyph class of the space
  std::array<std::uint8_t, 256> blank_backgrounds_{};
  Capabilities hinted_;  // as given at construction, before any answer
  Capabilities capabilities_;
  TerminalSize size_;
  bool repaint_ = true;
  bool notice_shown_ = false;
  TerminalState terminal_;
  ShownScreen wanted_{};  // the screen of the frame being made, as it is to show
  // The screen's cells that wanted_ was made from, row by row, and the rows of it that
  // no longer are (moved in by a scroll, or never made): a row whose cells are as they
  // were need not be looked up again.
  // Held in any order, made_slot_ telling which is which: a scroll of whole rows turns the
  // order around instead of moving the rows.
  std::array<std::array<console::Cell, console::kColumns>, console::kRows> made_from_{};
  std::array<std::uint8_t, console::kRows> made_slot_ = [] {
    std::array<std::uint8_t, console::kRows> in_order{};
    for (int r = 0; r < console::kRows; ++r) in_order[r] = static_cast<std::uint8_t>(r);
    return in_order;
  }();
  std::array<console::Cell, console::kColumns>& made_row(int r) {
    return made_from_[made_slot_[r]];
  }
  std::array<bool, console::kRows> stale_{};
  // row_hash() of rows of wanted_ and of the terminal's model, where worked out and still so.
  std::array<std::optional<std::uint64_t>, console::kRows> wanted_hash_{};
  std::array<std::optional<std::uint64_t>, console::kRows> terminal_hash_{};
  // Brings wanted_ to `screen`, looking up only the rows that changed since the last frame,
  // with the scrolls among `hints` made on the rows that are kept.
  void take_screen(const console::TextScreen& screen, const std::vector<ScrollHint>& hints);
  // Where the last frame left the cursor: where it comes to rest twice, it is saved.
  std::optional<console::Position> last_cursor_;
  std::vector<ScrollHint> hints_;
  std::vector<ScrollHint> frame_hints_;  // the hints a frame is made with
  // The scrolls each draft of a frame is tried with, kept so that their room is reused.
  std::vector<std::vector<ScrollHint>> frame_tries_;
};

}  // namespace terminal
