// The presenter's frames: full paints, diffs against the terminal model, scrolls and the notice.
#include "terminal/presenter.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <type_traits>

#include "console/cp437.h"
#include "console/key_path.h"
#include "console/utf8.h"
#include "terminal/cursor_moves.h"
#include "terminal/line_drawing.h"
#include "terminal/proven_terminals.h"
#include "terminal/row_writer.h"
#include "terminal/sequences.h"

namespace terminal {
namespace {

// A frame that changes at most this many rows goes without a synchronized update: the
// terminal shows it whole or nearly so whenever it draws.
constexpr int kRowsThatCannotTear = 3;
// No scroll region (one may be left from before), autowrap off (writing the last column
// must never scroll), the cursor shown (an earlier program may have left it hidden; the
// viewer never hides it, so nothing need show it at the end), default colours, erase all:
// erasing in default colours because tmux and kitty erase to the default background.
constexpr std::string_view kEraseAll = "\x1b[r\x1b[?7l\x1b[?25h\x1b[m\x1b[2J";
// Code points that a terminal would act on instead of showing.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF;
}

std::array<char, 4> utf8(char32_t c, std::uint8_t& size) {
  const std::string bytes = console::utf8(c);
  std::array<char, 4> b{};
  std::copy(bytes.begin(), bytes.end(), b.begin());
  size = static_cast<std::uint8_t>(bytes.size());
  return b;
}

}  // namespace

GlyphMode glyph_mode_for(std::string_view name) {
  std::string folded;
  for (const char c : name)
    if (c != '-' && c != '_') folded += static_cast<char>(c | 0x20);
  return folded.find("utf8") != std::string::npos ? GlyphMode::kUtf8 : GlyphMode::kAscii;
}

Presenter::Presenter(GlyphMode glyphs, const Capabilities& capabilities, TerminalSize size)
    : hinted_(capabilities), capabilities_(capabilities), size_(size) {
  for (int b = 0; b < 256; ++b) {
    Glyph& g = glyphs_[b];
    const auto byte = static_cast<std::uint8_t>(b);
    if (glyphs == GlyphMode::kUtf8) {
      const char32_t c = console::glyph(byte);
      g.code = is_control(c) ? U'?' : c;
      g.bytes = utf8(g.code, g.size);
      // Only here: ASCII mode's look-alikes are the glyphs its terminal is to show.
      g.line_drawing = line_drawing_byte(g.code);
    } else {
      const char c = console::ascii_fallback(byte);
      g.bytes[0] = c >= 0x20 && c < 0x7F ? c : '?';
      g.size = 1;
      g.code = static_cast<char32_t>(g.bytes[0]);
    }
    // Bytes with the same glyph show the same: the diff need not tell them apart.
    g.shown = byte;
    for (int o = 0; o < b; ++o) {
      if (glyphs_[o].size == g.size && glyphs_[o].bytes == g.bytes) {
        g.shown = static_cast<std::uint8_t>(o);
        break;
      }
    }
  }
  blank_glyph_ = glyphs_[' '].shown;
  fill_blank_backgrounds();
}

void Presenter::fill_blank_backgrounds() {
  for (int a = 0; a < 256; ++a)
    blank_backgrounds_[a] = blank_background(static_cast<std::uint8_t>(a), capabilities_.colours);
  stale_.fill(true);  // what a cell shows may have changed
}

void Presenter::repaint_all() { repaint_ = true; }

CONSOLE_KEY_PATH void Presenter::take_screen(const console::TextScreen& screen,
                                             const std::vector<ScrollHint>& hints) {
  // The screen made the same scrolls: move the rows kept along with its own, so that
  // after a one-line scroll only the row it brought in (and the status row) is new.
  for (const ScrollHint& h : hints) {
    const std::optional<console::Rect> part = console::on_screen_part(h.rect);
    if (!part) continue;
    const int left = part->left;
    const int right = part->right + 1;
    const bool full_row = left == 0 && right == console::kColumns;
    console::scroll_walk(*part, h.lines, h.up, [&](int row, std::optional<int> source) {
      if (!source) {
        stale_[row] = true;
        return;
      }
      stale_[row] = stale_[row] || stale_[*source];
      // A whole row keeps its hash; part of one moved is a row of its own.
      wanted_hash_[row] = full_row ? wanted_hash_[*source] : std::nullopt;
      if (full_row) return;  // moved below, as one block
      std::copy(made_row(*source).begin() + left, made_row(*source).begin() + right,
                made_row(row).begin() + left);
      std::copy(wanted_[*source].begin() + left, wanted_[*source].begin() + right,
                wanted_[row].begin() + left);
    });
    // The rows that come in are stale: what they hold is made again below.
    if (full_row) {
      const int lines = console::scroll_count(*part, h.lines);
      const auto top = made_slot_.begin() + part->top;
      const auto end = made_slot_.begin() + part->bottom + 1;
      std::rotate(top, h.up ? top + lines : end - lines, end);
      console::move_kept_rows(wanted_, *part, h.lines, h.up);
    }
  }
  static_assert(std::has_unique_object_representations_v<console::Cell>);
  for (int r = 0; r < console::kRows; ++r) {
    const console::Cell* cells = &screen.at(r, 0);
    auto& made = made_row(r);
    if (!stale_[r] && std::memcmp(cells, made.data(), sizeof made) == 0) continue;
    stale_[r] = false;
    wanted_hash_[r].reset();
    std::copy(cells, cells + console::kColumns, made.begin());
    for (int c = 0; c < console::kColumns; ++c) wanted_[r][c] = shown(cells[c]);
  }
}

void Presenter::take_answers(const TerminalReports& reports) {
  capabilities_ = with_answers(hinted_, reports);
  fill_blank_backgrounds();
}

std::string Presenter::hand_back(const console::TextScreen& screen) {
  std::string out = make_frame(screen, false);
  if (!terminal_.region) return out;
  out += "\x1b[r";  // homes the cursor
  terminal_.region.reset();
  terminal_.cursor = console::Position{0, 0};
  terminal_.cursor_row.reset();
  return out;
}

void Presenter::resize(TerminalSize size) {
  if (size == size_) return;
  size_ = size;
  repaint_ = true;
}

CONSOLE_KEY_PATH void Presenter::note_scroll(const ScrollHint& hint) {
  hints_.push_back(hint);
  // A clear of whole rows (a new page) may go as a scroll of all of them but one: where the
  // terminal erases in the background the rows it brings in are blank already, so only the
  // text goes, with no erase after each line. The draft of the screen's scrolls tries it
  // beside the others.
  const int height = hint.rect.bottom - hint.rect.top + 1;
  if (capabilities_.erase_in_background && full_width(hint.rect) && height >= 2 &&
      (hint.lines <= 0 || hint.lines >= height))
    hints_.push_back({hint.rect, height - 1, true});
}

CONSOLE_KEY_PATH int Presenter::first_row() const {
  return size_.rows == console::kRows - 1 ? 1 : 0;
}

CONSOLE_KEY_PATH bool Presenter::fits() const {
  return size_.rows >= console::kRows - 1 && size_.columns >= console::kColumns;
}

CONSOLE_KEY_PATH Presenter::Draft Presenter::draft(const TerminalState& from, std::string_view lead,
                                                   const std::vector<ScrollHint>& scrolls,
                                                   const console::TextScreen& screen,
                                                   bool place_cursor, std::size_t limit) const {
  Draft d{from, std::string(lead)};
  d.body.reserve(256);  // a one-line scroll's frame without growing, a page's in three steps
  RowWriter writer(*this, d.terminal, d.body, wanted_);
  writer.paint_cursor_row(scrolls, screen);
  writer.scroll(scrolls, screen);
  if (!writer.paint(screen, limit)) {
    d.given_up = true;
    return d;
  }
  if (place_cursor) writer.place_cursor(screen);
  d.drew = writer.drew() || !lead.empty();
  d.can_tear = !lead.empty() || writer.rows_drawn() > kRowsThatCannotTear;
  return d;
}

CONSOLE_KEY_PATH std::uint64_t Presenter::row_hash(const ShownRow& row) {
  static_assert(sizeof(ShownRow) % 8 == 0 && std::has_unique_object_representations_v<Shown>);
  const auto* bytes = reinterpret_cast<const unsigned char*>(row.data());
  std::uint64_t hash = 14695981039346656037u;
  for (std::size_t at = 0; at < sizeof(ShownRow); at += 8) {
    std::uint64_t word;
    std::memcpy(&word, bytes + at, 8);
    hash = (hash ^ word) * 1099511628211u;
    hash ^= hash >> 29;
  }
  return hash;
}

CONSOLE_KEY_PATH std::optional<ScrollHint> Presenter::find_shift(const console::Rect& rect) {
  const int top = std::max(rect.top, first_row());
  const int bottom = rect.bottom;
  if (bottom - top < 1) return std::nullopt;
  // Each row as one hash of its bytes, eight at a time. A cell the terminal does not know
  // differs in its `known` byte from every cell of the screen, so its row never matches.
  // A collision only costs a longer draft, which the shortest-frame rule then drops.
  // Kept from frame to frame: after a scroll all but the rows it brought in are known.
  std::array<std::uint64_t, console::kRows> before{};
  std::array<std::uint64_t, console::kRows> after{};
  for (int r = top; r <= bottom; ++r) {
    if (!terminal_hash_[r]) terminal_hash_[r] = row_hash(terminal_.cells[r]);
    if (!wanted_hash_[r]) wanted_hash_[r] = row_hash(wanted_[r]);
    before[r] = *terminal_hash_[r];
    after[r] = *wanted_hash_[r];
  }
  // The shift that brings the most rows into place that are not in place already;
  // the shortest one of those. Each row not in place counts for every shift that would
  // bring it there.
  // The terminal's rows by hash in a small open table, each hash with the rows that have
  // it: a row's sources are found at once, where comparing every pair cost a frame's
  // worth of work on every scroll.
  constexpr int kSlots = 64;  // over twice the rows: probes stay short
  static_assert(console::kRows <= 32 && kSlots > 2 * console::kRows);
  std::array<std::uint64_t, kSlots> keys{};
  std::array<std::uint32_t, kSlots> holders{};  // bit r: terminal row r; none: a free slot
  const auto slot = [&keys, &holders](std::uint64_t hash) {
    auto at = static_cast<std::size_t>(hash >> 58);  // the top six bits
    while (holders[at] != 0 && keys[at] != hash) at = (at + 1) % kSlots;
    return at;
  };
  for (int r = top; r <= bottom; ++r) {
    const std::size_t at = slot(before[r]);
    keys[at] = before[r];
    holders[at] |= 1u << r;
  }
  std::array<int, 2 * console::kRows> gains{};  // by shift, offset by kRows
  for (int r = top; r <= bottom; ++r) {
    if (before[r] == after[r]) continue;
    for (std::uint32_t sources = holders[slot(after[r])]; sources != 0; sources &= sources - 1)
      ++gains[std::countr_zero(sources) - r + console::kRows];
  }
  int best_shift = 0;
  int best_gain = 0;
  for (int distance = 1; distance <= bottom - top; ++distance) {
    for (const int shift : {distance, -distance}) {
      const int gain = gains[shift + console::kRows];
      if (gain > best_gain) best_gain = gain, best_shift = shift;
    }
  }
  if (best_gain == 0) return std::nullopt;
  return ScrollHint{{top, 0, bottom, console::kColumns - 1}, std::abs(best_shift), best_shift > 0};
}

CONSOLE_KEY_PATH std::size_t Presenter::bytes_at_least(std::size_t enough) const {
  // A cell that is not a blank and not the same as the one before it cannot come from a
  // repeat or an erase of the cells before it: its own glyph, or a sequence of its own,
  // must be sent. Blanks can be erased many at a time, and so count nothing.
  std::size_t bytes = 0;
  for (int r = first_row(); r < console::kRows; ++r) {
    const auto& was = terminal_.cells[r];
    const auto& want = wanted_[r];
    if (std::memcmp(&was, &want, sizeof want) == 0) continue;
    // Stops at the cell that reaches `enough`: a scrolled Down's bound is a row or two.
    for (int c = 0; c < console::kColumns; ++c)
      if (!is_blank(want[c]) && (c == 0 || want[c - 1] != want[c]) && was[c] != want[c] &&
          ++bytes >= enough)
        return bytes;
  }
  return bytes;
}

CONSOLE_KEY_PATH std::string Presenter::frame(const console::TextScreen& screen) {
  return make_frame(screen, true);
}

CONSOLE_KEY_PATH std::string Presenter::make_frame(const console::TextScreen& screen,
                                                   bool place_cursor) {
  // Taken as a copy, so that both vectors keep their room from frame to frame.
  std::vector<ScrollHint>& hints = frame_hints_;
  hints.assign(hints_.begin(), hints_.end());
  hints_.clear();
  const bool synchronized = capabilities_.synchronized_output;
  if (!fits()) {
    if (notice_shown_ && !repaint_) return {};
    notice_shown_ = true;
    repaint_ = false;
    terminal_ = TerminalState{};
    terminal_hash_.fill(std::nullopt);
    last_cursor_.reset();
    const std::string body = notice();
    return synchronized
               ? std::string(kSynchronizedUpdateBegin) + body + std::string(kSynchronizedUpdateEnd)
               : body;
  }
  take_screen(screen, hints);
  // Made only as a draft: a Draft of its own would allocate and clear a terminal model.
  std::optional<Draft> best;
  if (repaint_ || notice_shown_) {
    repaint_ = false;
    notice_shown_ = false;
    best = draft(TerminalState{}, kEraseAll, {}, screen, place_cursor);
  } else {
    // Scroll-or-repaint rule: make the frame without a terminal scroll, with the scrolls
    // the screen made, and with the shift found among the rows the screen redrew or
    // scrolled; send the shortest.
    // The first `tried` entries of frame_tries_ are this frame's; the rest keep their room.
    std::vector<std::vector<ScrollHint>>& tries = frame_tries_;
    std::size_t tried = 0;
    const auto try_with = [&tries, &tried](const auto& first, const auto& last) {
      if (tried == tries.size()) tries.emplace_back();
      tries[tried++].assign(first, last);
    };
    if (capabilities_.scroll_region) {
      if (std::any_of(hints.begin(), hints.end(), full_width_scroll))
        try_with(hints.begin(), hints.end());
      for (auto h = hints.begin(); h != hints.end(); ++h) {
        // Each rect is searched once, however many hints name it.
        const auto same_rect = [&h](const ScrollHint& other) { return other.rect == h->rect; };
        if (!full_width(h->rect) || std::any_of(hints.begin(), h, same_rect)) continue;
        const auto shift = find_shift(h->rect);
        // The shift the screen's own scroll made is that draft already.
        const auto same = [&shift](const std::vector<ScrollHint>& t) {
          return t.size() == 1 && t[0].rect == shift->rect && t[0].lines == shift->lines &&
                 t[0].up == shift->up;
        };
        if (shift && std::none_of(tries.begin(), tries.begin() + tried, same))
          try_with(&*shift, &*shift + 1);
      }
    }
    // The scrolled drafts first: the shortest of them bounds the others, which stop once
    // they reach it. Without a scroll the frame is sent where it is no longer than that.
    std::optional<Draft> scrolled;
    for (std::size_t t = 0; t < tried; ++t) {
      const std::vector<ScrollHint>& scrolls = tries[t];
      Draft d = draft(terminal_, {}, scrolls, screen, place_cursor,
                      scrolled ? scrolled->body.size() : std::string::npos);
      if (!d.given_up && (!scrolled || d.body.size() < scrolled->body.size()))
        scrolled = std::move(d);
    }
    // After a scroll of the screen nearly every row differs where it stands: the frame
    // without a terminal scroll is not made where it cannot be the shorter.
    if (scrolled && bytes_at_least(scrolled->body.size() + 1) > scrolled->body.size()) {
      best = std::move(*scrolled);
    } else {
      best = draft(terminal_, {}, {}, screen, place_cursor,
                   scrolled ? scrolled->body.size() + 1 : std::string::npos);
      if (best->given_up || (scrolled && scrolled->body.size() < best->body.size()))
        best = std::move(*scrolled);
    }
  }
  Draft& sent = *best;
  terminal_ = std::move(sent.terminal);
  // The terminal now shows the screen: its rows' hashes are the screen's, where known. A
  // draft that is sent painted every row the terminal shows, so only a row above its top
  // (the credit row of a 24-row terminal) needs comparing.
  const auto shows_wanted = [this](int r) {
    return std::memcmp(&terminal_.cells[r], &wanted_[r], sizeof wanted_[r]) == 0;
  };
  for (int r = 0; r < console::kRows; ++r) {
    const bool painted = r >= first_row();
    assert(!painted || shows_wanted(r));
    terminal_hash_[r] = painted || shows_wanted(r) ? wanted_hash_[r] : std::nullopt;
  }
  if (!sent.body.empty() && place_cursor) save_resting_cursor(screen, sent.body);
  last_cursor_ = terminal_.cursor;
  // Nothing, a cursor move or a change of a few rows (a one-line scroll): nothing a
  // terminal could show half made, so no update to hold back and pay 16 bytes for.
  if (!sent.drew || !sent.can_tear || !synchronized) return std::move(sent.body);
  return std::string(kSynchronizedUpdateBegin) + sent.body + std::string(kSynchronizedUpdateEnd);
}

// The viewer's cursor rests in one place between keys; saving it there makes every later
// frame's return a DECRC. The pen saved with it is that of the cell it rests on, so that
// a change next to the cursor (the status row's figures) finds its colours set.
CONSOLE_KEY_PATH void Presenter::save_resting_cursor(const console::TextScreen& screen,
                                                     std::string& body) {
  if (!capabilities_.cursor_save || !terminal_.cursor || terminal_.cursor != last_cursor_) return;
  const console::Position at = *terminal_.cursor;
  if (terminal_.saved && terminal_.saved->at == at) return;
  const std::uint8_t attr = screen.at(at.row + first_row(), at.column).attr;
  if (terminal_.pen != attr) body += sgr(terminal_.pen, attr);
  body += kSaveCursor;
  terminal_.pen = attr;
  terminal_.saved = SavedCursor{at, attr};
}

// "Please enlarge the window to 80 x 24 (now 70 x 25)", word-wrapped to the terminal.
std::string Presenter::notice() const {
  std::string out(kEraseAll);
  if (size_.rows < 1 || size_.columns < 1) return out;
  const std::string now =
      "(now " + std::to_string(size_.columns) + " x " + std::to_string(size_.rows) + ")";
  const std::string words[] = {"Please", "enlarge", "the", "window", "to", "80 x 24", now};
  std::vector<std::string> lines(1);
  for (const std::string& w : words) {
    if (!lines.back().empty() && lines.back().size() + 1 + w.size() > std::size_t(size_.columns))
      lines.emplace_back();
    if (!lines.back().empty()) lines.back() += ' ';
    lines.back() += w;
  }
  for (int i = 0; i < static_cast<int>(lines.size()) && i < size_.rows; ++i)
    out += cup(i, 0) + lines[i].substr(0, size_.columns);
  return out;
}

}  // namespace terminal
