// The check's lines: findings in the form editors jump to, and the per-file summary.
#include "kit/check.h"

#include <cstdio>

#include "console/cp437.h"

namespace kit {

document::BuiltDocument check(std::string_view text) {
  return document::build_document(text, console::from_unicode);
}

std::string finding_line(std::string_view file, const document::Finding& finding) {
  return std::string(file) + ':' + std::to_string(finding.line) + ':' +
         std::to_string(finding.column) +
         (finding.severity == document::Severity::kError ? ": error: " : ": warning: ") +
         finding.message;
}

std::string summary_line(std::string_view file, const document::DocumentFigures& figures) {
  const auto count = [](std::size_t n, std::string_view one, std::string_view many) {
    return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
  };
  std::string line = std::string(file) + ": " + count(figures.text_bytes, "byte", "bytes") + ", " +
                     count(figures.lines, "line", "lines") + ", " +
                     count(figures.colour_codes, "colour code", "colour codes") + ", ";
  if (figures.labels.empty()) return line + "no label markers";
  line += "label markers";
  for (const char label : figures.labels) {
    const auto b = static_cast<unsigned char>(label);
    // A label byte goes to the terminal only as plain ASCII.
    if (b >= 0x21 && b < 0x7F) {
      line += ' ';
      line += label;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, " 0x%02X", b);
      line += hex;
    }
  }
  return line;
}

}  // namespace kit
