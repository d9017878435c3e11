// The document builder: UTF-8 lines to code page 437, each finding placed, then the image.
#include "document/document_builder.h"

#include <utf8proc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "console/utf8.h"
#include "document/character_names.h"
#include "document/image_builder.h"
#include "document/markup_scanner.h"

namespace document {
namespace {

// Decodes one UTF-8 character at s[i] through the one decoder; advances i. Nothing on a
// malformed sequence, or one the line's end cuts.
std::optional<char32_t> decode(std::string_view s, std::size_t& i) {
  const auto c = console::decode_utf8(s.substr(i));
  if (c.status != console::Utf8Char::Status::kOk) return std::nullopt;
  i += c.length;
  return c.code;
}

// The line brought to NFC, as an editor shows it: a letter and a combining accent become the
// one precomposed letter. A run of malformed UTF-8 stays as it is, for its error to name.
std::string composed(std::string_view line) {
  std::string out;
  std::size_t valid_from = 0;
  const auto flush = [&](std::size_t to) {
    const auto run = line.substr(valid_from, to - valid_from);
    utf8proc_uint8_t* nfc = nullptr;
    const auto n =
        run.empty()
            ? 0
            : utf8proc_map(reinterpret_cast<const utf8proc_uint8_t*>(run.data()),
                           static_cast<utf8proc_ssize_t>(run.size()), &nfc,
                           static_cast<utf8proc_option_t>(UTF8PROC_STABLE | UTF8PROC_COMPOSE));
    if (n >= 0 && nfc != nullptr) {
      out.append(reinterpret_cast<const char*>(nfc), static_cast<std::size_t>(n));
    } else {
      out.append(run);
    }
    std::free(nfc);
  };
  for (std::size_t i = 0; i < line.size();) {
    const auto c = console::decode_utf8(line.substr(i));
    if (c.status == console::Utf8Char::Status::kOk) {
      i += c.length;
      continue;
    }
    const std::size_t bad = c.status == console::Utf8Char::Status::kInvalid ? c.length : 1;
    flush(i);
    out.append(line.substr(i, bad));
    i += bad;
    valid_from = i;
  }
  flush(line.size());
  return out;
}

std::string hex(unsigned value, int digits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*X", digits, value);
  return buffer;
}

// Characters a message may show as themselves: no controls, no invisible format characters
// that would reorder or hide what a terminal shows around them.
bool showable(char32_t c) {
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return false;
  if ((c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E)) return false;
  if ((c >= 0x2060 && c <= 0x206F) || c == 0xFEFF || c == 0x00AD) return false;
  return true;
}

// "U+20AC EURO SIGN '€'", "U+03BB 'λ'", or "U+0001 (a control character)" for what a terminal
// would not show as itself.
std::string name_character(char32_t c, std::string_view as_written) {
  std::string name = "U+" + hex(static_cast<unsigned>(c), 4);
  if (c == 0xFEFF) return name + " (a byte order mark)";
  const auto known = character_name(c);
  if (!known.empty()) name += " " + std::string(known);
  if (!showable(c)) return known.empty() ? name + " (a control character)" : name;
  return name + " '" + std::string(as_written) + "'";
}

// What to write instead of a character code page 437 lacks, when anything looks like it.
std::string instead(char32_t c) {
  if (!showable(c) && !character_name(c).empty()) return "; it shows nothing: delete it";
  const std::string like = look_alike(c);
  if (like.empty() || !showable(c)) return {};
  return "; write \"" + like + "\" instead";
}

// A label or marker byte in a message: the character when it is plain ASCII, else its value.
std::string name_byte(std::uint8_t b) {
  if (b >= 0x20 && b < 0x7F) return std::string("'") + static_cast<char>(b) + "'";
  return "byte 0x" + hex(b, 2);
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::size_t kTabStop = 8;

class Builder {
 public:
  Builder(const CharMapper& to_cp437, Layouts layouts) : to_cp437_(to_cp437), layouts_(layouts) {}

  BuiltDocument run(std::string_view utf8) {
    // A byte order mark is no character of the text: editors hide it, so columns count
    // without it.
    if (utf8.starts_with(kByteOrderMark)) utf8.remove_prefix(kByteOrderMark.size());
    if (utf8.empty()) {
      error(1, 1, "the document is empty; an image holds one line at least");
      return finish();
    }
    int line = 1;
    std::size_t at = 0;
    while (at < utf8.size()) {
      const std::size_t lf = utf8.find('\n', at);
      std::string_view content = utf8.substr(at, lf == std::string_view::npos ? lf : lf - at);
      if (lf != std::string_view::npos && !content.empty() && content.back() == '\r') {
        content.remove_suffix(1);  // a CR LF line end
      }
      const int columns = convert_line(line, content);
      if (lf == std::string_view::npos) {
        warning(line, columns + 1,
                "the last line has no line end; the image ends it as every other line");
      }
      at = lf == std::string_view::npos ? utf8.size() : lf + 1;
      ++line;
    }
    check_limits();
    return finish();
  }

 private:
  void error(int line, int column, std::string message) {
    result_.findings.push_back({Severity::kError, line, column, std::move(message)});
  }
  void warning(int line, int column, std::string message) {
    result_.findings.push_back({Severity::kWarning, line, column, std::move(message)});
  }

  // One line as written, without its line end, in NFC: each character becomes one byte and a
  // tab the blanks up to its stop, so a byte's offset in the line is its column less one, as
  // an editor counts columns. Gives the line's number of columns.
  int convert_line(int line, std::string_view written) {
    const std::string normalised = composed(written);
    const std::string_view content = normalised;
    std::vector<std::uint8_t> bytes;
    bytes.reserve(content.size());
    for (std::size_t i = 0; i < content.size();) {
      const int column = static_cast<int>(bytes.size()) + 1;
      const std::size_t from = i;
      std::uint8_t byte = '?';  // keeps the columns of what follows when a character fails
      if (content[i] == '\r') {
        error(line, column, "a CR that ends no line; lines end in LF or CR LF");
        ++i;
      } else if (content[i] == '\t') {
        // As an editor shows it: blanks up to the next multiple of 8 columns.
        do bytes.push_back(' ');
        while (bytes.size() % kTabStop != 0);
        ++i;
        continue;
      } else if (const auto c = decode(content, i)) {
        const auto as_written = content.substr(from, i - from);
        if (const auto mapped = to_cp437_(*c); !mapped) {
          error(line, column,
                "character " + name_character(*c, as_written) + " is not in code page 437" +
                    instead(*c));
        } else if (*mapped == '\r' || *mapped == '\n') {
          // Code page 437 draws these bytes as glyphs, but in the image they end lines.
          error(line, column,
                "character " + name_character(*c, as_written) + " is code page 437 byte 0x" +
                    hex(*mapped, 2) + ", the " + (*mapped == '\r' ? "CR" : "LF") +
                    " that structures lines in the image; no document can show it");
        } else {
          byte = *mapped;
        }
      } else {
        error(line, column,
              "malformed UTF-8 at byte 0x" + hex(static_cast<unsigned char>(content[i]), 2));
        ++i;
      }
      bytes.push_back(byte);
    }
    if (bytes.size() > kMaxLineBytes) {
      error(line, static_cast<int>(kMaxLineBytes) + 1,
            "the line passes " + std::to_string(kMaxLineBytes) +
                " characters here: the viewer's places in a line reach no further; split the "
                "line");
    }
    scan_line(line, bytes);
    text_.insert(text_.end(), bytes.begin(), bytes.end());
    text_.push_back('\r');
    text_.push_back('\n');
    ++result_.figures.lines;
    if (!first_over_limit_ && text_bytes_needed() > text_bytes_limit()) first_over_limit_ = line;
    return static_cast<int>(bytes.size());
  }

  // The line's markup, as the renderer will read it.
  void scan_line(int line, std::span<const std::uint8_t> bytes) {
    int cells = 0;
    int first_hidden_column = 0;
    bool hides_text = false;  // blanks past the edge are no loss
    for (std::size_t p = 0;;) {
      const auto step = scan_markup(bytes, p, attribute_);
      const int column = static_cast<int>(p) + 1;
      switch (step.kind) {
        case MarkupKind::kLineEnd:
          if (hides_text) {
            warning(line, first_hidden_column,
                    "the line is wider than the " + std::to_string(kVisibleCells) +
                        " cells a row shows; from here on it shows only after a sideways move");
          }
          return;
        case MarkupKind::kCell:
          if (++cells == kVisibleCells + 1) first_hidden_column = column;
          hides_text |= cells > kVisibleCells && step.glyph != ' ';
          if (step.source == CellSource::kLoneTilde) {
            warning(line, column,
                    "'~' starts no markup and shows as itself; write '~~' for a tilde");
          }
          break;
        case MarkupKind::kColourCode:
          colour_code(line, column, step.attribute, cells);
          break;
        case MarkupKind::kLabelMarker:
          label_marker(line, column, step.glyph);
          break;
        case MarkupKind::kDroppedTilde:
          warning(line, column,
                  "'~' before a single hexadecimal digit vanishes and the digit shows; a colour "
                  "code has two digits, and '~~' writes a tilde");
          break;
      }
      attribute_ = step.attribute;
      p = step.next;
    }
  }

  void colour_code(int line, int column, std::uint8_t attribute, int cells_before) {
    ++result_.figures.colour_codes;
    const std::string code = "'~" + hex(attribute, 2) + "'";
    if (line == 1 && column == 1 && attribute != 0x07) {
      // The viewer sets a colour code at the text's very start again before it clears the
      // window, at start and on Home: the code colours the whole page, not only its text.
      warning(line, column,
              "the document starts with colour code " + code +
                  ": the viewer clears its whole window in that colour at start and on Home, so "
                  "every blank cell shows it; to colour only this text, begin the document with "
                  "a line holding only '~07'");
    }
    if (cells_before >= kVisibleCells) {
      warning(line, column,
              "colour code " + code + " lies past the " + std::to_string(kVisibleCells) +
                  " cells a row shows; it takes effect only after a sideways move");
    }
    if ((attribute & 0x0F) == (attribute >> 4 & 0x07)) {
      warning(
          line, column,
          "colour code " + code + " draws text in the colour of its background: it is invisible");
    }
  }

  void label_marker(int line, int column, std::uint8_t label) {
    if (label == '\r') {
      warning(line, column, "label marker '~#' has no label character before the line's end");
      return;
    }
    result_.figures.labels += static_cast<char>(label);
    const std::string marker = "label marker for " + name_byte(label);
    if (label < '0' || label > '9') {
      warning(line, column,
              marker + ": no key reaches it (F1 to F9 reach labels 1 to 9, F10 reaches 0)");
    } else if (const int first = label_lines_[label]; first != 0) {
      warning(line, column,
              "a second " + marker + " (the first is on line " + std::to_string(first) +
                  "): its key reaches each in turn, from the view onwards");
    } else {
      label_lines_[label] = line;
    }
    if (column > 1 && label >= '0' && label <= '9') {
      warning(line, column,
              marker + " is not at the line's start: its key shows the line moved sideways by " +
                  std::to_string(column - 1) + (column == 2 ? " column" : " columns"));
    }
  }

  // What counts against the limit: text and line table in a 16-bit image, the text alone
  // in a wide one, whose lines are bounded on their own.
  std::size_t text_bytes_needed() const {
    const auto entries = static_cast<std::size_t>(result_.figures.lines + 1);
    return layouts_ == Layouts::k16BitOnly ? text_.size() + k16BitEntrySize * entries
                                           : text_.size();
  }
  std::size_t text_bytes_limit() const {
    return layouts_ == Layouts::k16BitOnly ? kMax16BitTextAndTable : kMaxWideText;
  }

  // The 16-bit size limit also keeps the entry count positive as a signed 16-bit number: a
  // line takes four bytes of text and table at least, so no text within it has 32767 lines.
  void check_limits() {
    const int lines = result_.figures.lines;
    const std::size_t needed = text_bytes_needed();
    const std::size_t limit = text_bytes_limit();
    if (first_over_limit_) {
      error(first_over_limit_, 1,
            layouts_ == Layouts::k16BitOnly
                ? "the text passes the image's limit here: text and line table need " +
                      std::to_string(needed) + " bytes of the " + std::to_string(limit) +
                      " that 16-bit positions reach, " + std::to_string(needed - limit) +
                      " over; shorten or split the document"
                : "the text passes the image's limit here: it needs " + std::to_string(needed) +
                      " bytes of the " + std::to_string(limit) + " (" +
                      std::to_string(limit >> 20) + " MiB) an image holds, " +
                      std::to_string(needed - limit) + " over; shorten or split the document");
    }
    if (lines > kMaxLines) {
      error(kMaxLines + 1, 1,
            "the document passes " + std::to_string(kMaxLines) +
                " lines here: the status row and go to line carry four digits of a line's "
                "number; shorten or split the document");
    }
  }

  BuiltDocument finish() {
    // In the order of the text, whichever check found them.
    std::stable_sort(result_.findings.begin(), result_.findings.end(),
                     [](const Finding& a, const Finding& b) {
                       return a.line != b.line ? a.line < b.line : a.column < b.column;
                     });
    result_.figures.text_bytes = text_.size();
    if (!result_.has_errors()) {
      try {
        result_.image = build_image(text_, layouts_);
      } catch (const BuildError& e) {
        // The checks above leave nothing for the image builder to refuse; should they ever
        // miss a case, it is still an error and never a broken image.
        error(e.line(), e.column(), e.what());
      }
    }
    return std::move(result_);
  }

  const CharMapper& to_cp437_;
  const Layouts layouts_;
  BuiltDocument result_;
  std::vector<std::uint8_t> text_;
  std::uint8_t attribute_ = 0x07;
  int first_over_limit_ = 0;
  int label_lines_[256] = {};
};

}  // namespace

bool BuiltDocument::has_errors() const {
  for (const auto& f : findings)
    if (f.severity == Severity::kError) return true;
  return false;
}

BuiltDocument build_document(std::string_view utf8, const CharMapper& to_cp437, Layouts layouts) {
  return Builder(to_cp437, layouts).run(utf8);
}

}  // namespace document
