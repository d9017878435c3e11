// The check's lines: findings in the form editors jump to, the count of those left out, and the
// per-file summary.
#include "kit/check.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "console/cp437.h"

namespace kit {
namespace {

// Turns the builder's result for one document into lines of text, and prints nothing itself. check
// runs the builder with the code page 437 mapping; report_lines and summary_line then word its
// findings and figures, sharing the same counting helpers so that totals and plurals agree. The
// file name is copied into each line as given, so the caller passes one fit to print.
std::string count(std::size_t n, std::string_view one, std::string_view many) {
  return std::to_string(n) + ' ' + std::string(n == 1 ? one : many);
}

std::size_t errors_in(const std::vector<document::Finding>& findings) {
  return static_cast<std::size_t>(
      std::count_if(findings.begin(), findings.end(),
                    [](const auto& f) { return f.severity == document::Severity::kError; }));
}

// A label byte goes to the terminal only as plain ASCII.
std::string label_name(std::uint8_t b) {
  // The range starts at 0x21, so a space is shown as 0x20 and not as a gap in the list.
  if (b >= 0x21 && b < 0x7F) return std::string(1, static_cast<char>(b));
  char hex[8];
  std::snprintf(hex, sizeof hex, "0x%02X", b);
  return hex;
}

// Each label once, in byte order; runs of three or more consecutive digits or letters of one
// case as "0-9".
std::string label_list(std::string_view labels) {
  // The set sorts and drops repeats. Its bytes are unsigned, so values from 0x80 up come after
  // ASCII.
  const std::set<std::uint8_t> distinct(labels.begin(), labels.end());
  const auto same_class = [](std::uint8_t a, std::uint8_t b) {
    const auto kind = [](std::uint8_t c) {
      return c >= '0' && c <= '9' ? 1 : c >= 'A' && c <= 'Z' ? 2 : c >= 'a' && c <= 'z' ? 3 : 0;
    };
    // Kind 0 never matches, not even itself, so bytes other than digits and letters are listed one
    // by one.
    return kind(a) != 0 && kind(a) == kind(b);
  };
  std::string out;
  for (auto it = distinct.begin(); it != distinct.end();) {
    auto last = it;
    // Labels 0, 1, 2, 3, A and B become "0-3 A B": 3 and A are not consecutive, and A and B make a
    // run of only two.
    while (std::next(last) != distinct.end() && *std::next(last) == *last + 1 &&
           same_class(*it, *std::next(last))) {
      ++last;
    }
    if (!out.empty()) out += ' ';
    const auto run = std::distance(it, last) + 1;
    if (run >= 3) {
      out += label_name(*it) + '-' + label_name(*last);
      it = std::next(last);
    } else {
      // A run of two prints its first label here, and the next pass starts at the second.
      out += label_name(*it);
      ++it;
    }
  }
  return out;
}

}  // namespace

document::BuiltDocument check(std::string_view text) {
  return document::build_document(text, console::from_unicode);
}

std::string finding_line(std::string_view file, const document::Finding& finding) {
  return std::string(file) + ':' + std::to_string(finding.line) + ':' +
         std::to_string(finding.column) +
         (finding.severity == document::Severity::kError ? ": error: " : ": warning: ") +
         finding.message;
}

std::vector<std::string> report_lines(std::string_view file,
                                      const std::vector<document::Finding>& findings,
                                      std::size_t shown) {
  std::vector<std::string> lines;
  const std::size_t n = std::min(shown, findings.size());
  for (std::size_t i = 0; i < n; ++i) lines.push_back(finding_line(file, findings[i]));
  // Nothing was left out, so there is no closing count.
  if (n == findings.size()) return lines;
  const std::vector<document::Finding> rest(findings.begin() + static_cast<std::ptrdiff_t>(n),
                                            findings.end());
  const std::size_t errors = errors_in(rest);
  // Whatever is not an error counts as a warning. With 25 findings, 20 shown and two errors among
  // the last five, the line says "2 more errors (3 warnings)".
  const std::size_t warnings = rest.size() - errors;
  lines.push_back(std::string(file) + ": ... and " + count(errors, "more error", "more errors") +
                  " (" + count(warnings, "warning", "warnings") + "); --all shows every one");
  return lines;
}

std::string summary_line(std::string_view file, const document::BuiltDocument& built) {
  const auto& figures = built.figures;
  std::string line = std::string(file) + ": " + count(figures.text_bytes, "byte", "bytes") + ", " +
                     count(figures.lines, "line", "lines") + ", " +
                     count(figures.colour_codes, "colour code", "colour codes") + ", ";
  if (figures.labels.empty()) {
    line += "no label markers";
  } else {
    // The trailing space in both word forms parts them from the label list.
    line += count(figures.labels.size(), "label marker ", "label markers ") +
            label_list(figures.labels);
  }
  const std::size_t errors = errors_in(built.findings);
  return line + "; " + count(errors, "error", "errors") + ", " +
         count(built.findings.size() - errors, "warning", "warnings");
}

}  // namespace kit
