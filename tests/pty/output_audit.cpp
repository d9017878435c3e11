// The output audit: an SGR pen model over the sequences the escape reader finds.
#include "pty/output_audit.h"

#include <string>
#include <vector>

#include "pty/escape_reader.h"

namespace pty {
namespace {

std::vector<long> parameters(std::string_view p) {
  std::vector<long> out(1, -1);
  for (const char c : p) {
    if (c == ';' || c == ':') {
      out.push_back(-1);
    } else if (c >= '0' && c <= '9') {
      out.back() = (out.back() < 0 ? 0 : out.back() * 10) + (c - '0');
    }
  }
  return out;
}

// 38 and 48 take "5;n" or "2;r;g;b"; returns the colour and steps past it.
long extended_colour(const std::vector<long>& p, std::size_t& i) {
  if (i + 2 < p.size() && p[i + 1] == 5) {
    i += 2;
    return p[i];
  }
  if (i + 4 < p.size() && p[i + 1] == 2) {
    const long rgb = p[i + 2] << 16 | p[i + 3] << 8 | p[i + 4];
    i += 4;
    return 256 + rgb;
  }
  return -1;
}

}  // namespace

void OutputAuditor::apply_sgr(Pen& pen, std::string_view params) {
  const std::vector<long> p = parameters(params);
  for (std::size_t i = 0; i < p.size(); ++i) {
    const long n = p[i] < 0 ? 0 : p[i];
    if (n == 0)
      pen = Pen{};
    else if (n == 1)
      pen.bold = true;
    else if (n == 2)
      pen.faint = true;
    else if (n == 3)
      pen.italic = true;
    else if (n == 4)
      pen.underline = true;
    else if (n == 5)
      pen.blink = true;
    else if (n == 7)
      pen.reverse = true;
    else if (n == 22)
      pen.bold = pen.faint = false;
    else if (n == 23)
      pen.italic = false;
    else if (n == 24)
      pen.underline = false;
    else if (n == 25)
      pen.blink = false;
    else if (n == 27)
      pen.reverse = false;
    else if (n >= 30 && n <= 37)
      pen.fg = n - 30;
    else if (n == 38)
      pen.fg = extended_colour(p, i);
    else if (n == 39)
      pen.fg = -1;
    else if (n >= 40 && n <= 47)
      pen.bg = n - 40;
    else if (n == 48)
      pen.bg = extended_colour(p, i);
    else if (n == 49)
      pen.bg = -1;
    else if (n >= 90 && n <= 97)
      pen.fg = n - 90 + 8;
    else if (n >= 100 && n <= 107)
      pen.bg = n - 100 + 8;
  }
}

namespace {

bool is_cursor_move(char final) {
  return std::string_view("HfABCDGd").find(final) != std::string_view::npos;
}

}  // namespace

OutputAudit OutputAuditor::audit(std::string_view out) {
  OutputAudit a;
  Pen& pen = pen_;
  bool pending = false;  // an SGR changed the pen and nothing has used it yet
  bool only_moves = true;
  const auto use = [&] { pending = false; };
  std::size_t i = 0;
  while (i < out.size()) {
    const auto c = static_cast<unsigned char>(out[i]);
    const std::optional<pty::EscapeSequence> seq =
        c == 0x1b ? pty::escape_sequence(out, i) : std::nullopt;
    if (seq && seq->csi) {
      const char final = seq->final;
      const std::string_view params = seq->params;
      a.sequence_bytes += seq->length;
      if (seq->whole == "\x1b[?2026h") ++a.sync_begins;
      if (seq->whole == "\x1b[?2026l") ++a.sync_ends;
      if (!is_cursor_move(final) || params.starts_with('?')) only_moves = false;
      if (final == 'm') {
        ++a.sgr;
        const Pen before = pen;
        apply_sgr(pen, params);
        if (!known_) {
          known_ = true;
          pending = true;
        } else if (pen == before) {
          ++a.idle_sgr;
        } else {
          if (pending) ++a.idle_sgr;
          pending = true;
        }
      } else if (std::string_view("JKXLM@PST").find(final) != std::string_view::npos) {
        use();  // erases, inserts, deletes and scrolls fill with the pen's background
      }
      i += seq->length;
    } else if (seq) {
      // IND, RI, NEL scroll at a margin and so use the pen; charset selections do not.
      if (seq->final == 'D' || seq->final == 'M' || seq->final == 'E') use();
      a.sequence_bytes += seq->length;
      if (seq->final == '7') {  // DECSC keeps the pen for a later DECRC: a use
        use();
        saved_ = pen;
        only_moves = false;
      } else if (seq->final == '8') {  // DECRC: a cursor move that brings the pen back
        if (saved_) pen = *saved_;
        pending = false;
      } else {
        only_moves = false;
      }
      i += seq->length;
    } else if (c < 0x20 || c == 0x7f) {
      if (c == '\n') use();  // a line feed at the bottom scrolls
      ++a.sequence_bytes;
      only_moves = false;
      ++i;
    } else if (c == ' ') {
      std::size_t j = i;
      while (j < out.size() && out[j] == ' ') ++j;
      a.text_bytes += j - i;
      if (j - i >= 4) a.blank_run_bytes += j - i;
      only_moves = false;
      use();
      i = j;
    } else {
      ++a.text_bytes;
      only_moves = false;
      // A lead byte and its continuation bytes make one glyph.
      std::size_t j = i + 1;
      while (j < out.size() && (static_cast<unsigned char>(out[j]) & 0xC0) == 0x80) ++j;
      a.text_bytes += j - i - 1;
      use();
      i = j;
    }
  }
  a.wrapped = out.empty() || only_moves ||
              (a.sync_begins == 1 && a.sync_ends == 1 && out.starts_with("\x1b[?2026h") &&
               out.ends_with("\x1b[?2026l"));
  return a;
}

}  // namespace pty
