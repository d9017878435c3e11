// The large documents: numbered lines with markup, a late label and a last-line word.
#include "support/large_document.h"

#include <cstdio>

namespace testing_support {
namespace {

// Line n without its markup, so tests can read it back from the screen.
std::string plain_line(int n, int lines) {
  if (n == lines) return std::string("The last line: ") + kLastLineWord + " marks the end.";
  char head[64];
  std::snprintf(head, sizeof head, "%04d ", n);
  std::string line = head;
  line += n % 7 == 0 ? "| gears and levers |" : "widgets, sprockets and gauges";
  line += " for the workshop manual, page ";
  return line + std::to_string(n / 60 + 1) + ".";
}

}  // namespace

std::string large_document_text(int lines) {
  std::string text = "~07\n";
  for (int n = 2; n <= lines; ++n) {
    std::string line = plain_line(n, lines);
    if (n == lines) {
      text += line + "\n";
      break;
    }
    if (n % 7 == 0) line.replace(5, 1, "\xe2\x94\x82");  // a box-drawing bar for the first '|'
    if (n % 10 == 0) line = "~0F" + line.substr(0, 4) + "~07" + line.substr(4);
    if (n == lines - 9) line = std::string("~#") + kLateLabel + line;
    text += line + "\n";
  }
  return text;
}

std::string large_document_row(int n, int lines) {
  std::string row = n == 1 ? std::string() : plain_line(n, lines);
  if (n % 7 == 0 && n != lines) row.replace(5, 1, "\xb3");  // code page 437's bar
  return row;
}

}  // namespace testing_support
