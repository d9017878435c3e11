// A look inside a key's terminal output: its synchronized updates and whether each SGR was needed.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace pty {

struct OutputAudit {
  int sync_begins = 0;  // CSI ?2026h
  int sync_ends = 0;    // CSI ?2026l
  // Nothing, a lone cursor move, or one synchronized update from the first byte to the last.
  bool wrapped = true;
  int sgr = 0;
  // SGRs that left the pen as it was, or whose pen was replaced before a glyph, an erase
  // or a scroll used it.
  int idle_sgr = 0;
  std::size_t text_bytes = 0;       // printable UTF-8
  std::size_t blank_run_bytes = 0;  // of those, runs of four or more spaces
  std::size_t sequence_bytes = 0;   // escape sequences and control bytes
};

// Audits one key's output after another: the pen runs on from one to the next, and is
// unknown before the first output, where a reset is always needed.
class OutputAuditor {
 public:
  OutputAudit audit(std::string_view output);

 private:
  struct Pen {
    long fg = -1;  // -1 the default colour, 0-255 indexed, 256 + RGB direct
    long bg = -1;
    bool bold = false;
    bool faint = false;
    bool italic = false;
    bool underline = false;
    bool blink = false;
    bool reverse = false;
    friend bool operator==(const Pen&, const Pen&) = default;
  };
  static void apply_sgr(Pen& pen, std::string_view params);

  Pen pen_;
  std::optional<Pen> saved_;  // what DECSC saved
  bool known_ = false;
};

}  // namespace pty
