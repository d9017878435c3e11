// The report: figures gathered per command, laid out as a text or Markdown table, and the targets.
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "bench/output_budget.h"
#include "viewer/screen_layout.h"

namespace bench {
namespace {

constexpr int kColumns = 80;

std::string fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string ratio(std::size_t a, std::size_t b) {
  return b == 0 ? "-" : fixed(static_cast<double>(a) / static_cast<double>(b), 2);
}

double ms(Micros t) { return static_cast<double>(t.count()) / 1000.0; }

// Rows of cells, shown aligned for a terminal or as a Markdown table.
class Table {
 public:
  // `figures`: every column after the first holds numbers, set flush right.
  Table(std::vector<std::string> header, bool figures) : figures_(figures) {
    rows_.push_back(std::move(header));
  }
  void add(std::vector<std::string> row) { rows_.push_back(std::move(row)); }

  std::string render(Format format) const {
    std::vector<std::size_t> width(rows_[0].size(), 0);
    for (const auto& row : rows_)
      for (std::size_t c = 0; c < row.size(); ++c) width[c] = std::max(width[c], length(row[c]));
    std::string out;
    for (std::size_t r = 0; r < rows_.size(); ++r) {
      for (std::size_t c = 0; c < rows_[r].size(); ++c) {
        const std::string& cell = rows_[r][c];
        const std::string pad(width[c] - length(cell), ' ');
        if (format == Format::kMarkdown) {
          out += "| " + cell + pad + " ";
        } else {
          // Names to the left, figures to the right.
          out += c == 0 ? cell + pad : figures_ ? "  " + pad + cell : "  " + cell + pad;
        }
      }
      if (format == Format::kText) out.erase(out.find_last_not_of(' ') + 1);
      out += format == Format::kMarkdown ? "|\n" : "\n";
      if (r == 0 && format == Format::kMarkdown) {
        for (std::size_t c = 0; c < width.size(); ++c) {
          out += '|';
          out.append(width[c] + 1, '-');
          out += c == 0 || !figures_ ? '-' : ':';
        }
        out += "|\n";
      }
    }
    return out;
  }

 private:
  // Columns count characters, not UTF-8 bytes.
  static std::size_t length(const std::string& s) {
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  }
  bool figures_;
  std::vector<std::vector<std::string>> rows_;
};

// One side's cells of a row: bytes and cells per press, bytes per changed cell, bytes
// over the changed cells' UTF-8, mean key-to-frame time, writes per press.
std::vector<std::string> side(const CommandFigures& f) {
  const double n = std::max(1, f.presses);
  return {fixed(static_cast<double>(f.bytes) / n, 0),
          fixed(f.change.cells / n, 0),
          ratio(f.bytes, static_cast<std::size_t>(f.change.cells)),
          ratio(f.bytes, f.change.utf8_bytes),
          f.timed_keys == 0 ? "-" : fixed(ms(f.latency) / f.timed_keys, 2),
          f.writes ? fixed(static_cast<double>(*f.writes) / n, 1) : "-"};
}

const std::vector<std::string> kNoSide(6, "—");

CommandFigures start_figures(const SessionRun& run) {
  CommandFigures f;
  f.command = "start (first frame)";
  f.presses = 1;
  f.bytes = run.start.output.size();
  f.change = run.start.change;
  f.writes = run.start.writes;
  f.latency = run.start.latency;
  f.timed_keys = 1;
  return f;
}

CommandFigures total_figures(const SessionRun& run) {
  CommandFigures t = start_figures(run);
  t.command = "whole session";
  for (const KeyRecord& k : run.keys) {
    t.bytes += k.cost.output.size();
    t.change.cells += k.cost.change.cells;
    t.change.utf8_bytes += k.cost.change.utf8_bytes;
  }
  t.writes.reset();
  t.timed_keys = 0;
  return t;
}

std::string sizes(std::size_t low, std::size_t high) {
  return low == high ? std::to_string(low) : std::to_string(low) + "–" + std::to_string(high);
}

}  // namespace

std::vector<CommandFigures> command_figures(const SessionRun& run) {
  std::vector<CommandFigures> out;
  std::map<std::string, std::size_t> index;
  int last_step = -1;
  for (const KeyRecord& k : run.keys) {
    auto [it, added] = index.try_emplace(k.command, out.size());
    if (added) {
      out.push_back({});
      out.back().command = k.command;
      out.back().writes = 0;
    }
    CommandFigures& f = out[it->second];
    if (k.step != last_step) ++f.presses;
    last_step = k.step;
    ++f.keys;
    f.bytes += k.cost.output.size();
    f.change.cells += k.cost.change.cells;
    f.change.utf8_bytes += k.cost.change.utf8_bytes;
    if (f.writes && k.cost.writes)
      *f.writes += *k.cost.writes;
    else
      f.writes.reset();
    if (!k.cost.output.empty()) {
      f.latency += k.cost.latency;
      f.latency_max = std::max(f.latency_max, k.cost.latency);
      ++f.timed_keys;
    }
  }
  return out;
}

std::string comparison_table(const std::string& document, const SessionRun& viewer,
                             const SessionRun& pager, Format format) {
  Table table({"command", "n", document + " bytes", "cells", "B/cell", "×UTF-8", "ms", "writes",
               "less bytes", "cells", "B/cell", "×UTF-8", "ms", "writes", "bytes ÷ less"},
              true);
  const auto row = [&table](const CommandFigures& v, const CommandFigures* p) {
    std::vector<std::string> cells = {v.command, std::to_string(v.presses)};
    const auto ours = side(v);
    cells.insert(cells.end(), ours.begin(), ours.end());
    const auto theirs = p ? side(*p) : kNoSide;
    cells.insert(cells.end(), theirs.begin(), theirs.end());
    cells.push_back(p && p->bytes > 0 ? ratio(v.bytes * p->presses, p->bytes * v.presses) : "—");
    table.add(cells);
  };
  const CommandFigures vs = start_figures(viewer);
  const CommandFigures ps = start_figures(pager);
  row(vs, &ps);
  const auto theirs = command_figures(pager);
  for (const CommandFigures& f : command_figures(viewer)) {
    const auto match = std::find_if(theirs.begin(), theirs.end(), [&f](const CommandFigures& p) {
      return p.command == f.command;
    });
    row(f, match == theirs.end() ? nullptr : &*match);
  }
  const CommandFigures vt = total_figures(viewer);
  const CommandFigures pt = total_figures(pager);
  row(vt, &pt);
  const auto rss = [](const SessionRun& r) {
    return r.peak_rss_kb ? std::to_string(*r.peak_rss_kb) + " KB" : "-";
  };
  table.add({"peak RSS", "", rss(viewer), "", "", "", "", "", rss(pager), "", "", "", "", "", ""});
  return table.render(format);
}

std::string target_report(const std::string& document, const SessionRun& viewer, Format format) {
  Table table({document + ": target", "verdict", "measured"}, false);
  const auto verdict = [](bool holds) { return holds ? "holds" : "FAILS"; };
  const auto is_exit = [](const KeyRecord& k) { return k.command == "Esc"; };

  // Redraws that change nothing.
  {
    int count = 0;
    std::size_t most = 0;
    std::string worst;
    for (const KeyRecord& k : viewer.keys) {
      if (is_exit(k) || k.cost.change.cells != 0) continue;
      ++count;
      if (k.cost.output.size() >= most) {
        most = k.cost.output.size();
        worst = k.command;
      }
    }
    table.add({"unchanged redraw ≤ " + std::to_string(kUnchangedFrameBytes) + " B, no cells resent",
               verdict(most <= kUnchangedFrameBytes),
               std::to_string(count) + " keys changed no cell; most sent " + std::to_string(most) +
                   " B (" + worst + ")"});
  }
  // One-line scrolls.
  for (const auto& [command, new_row] :
       {std::pair{"Down", viewer::kTextBottom}, {"Up", viewer::kTextTop}}) {
    int count = 0;
    bool holds = true;
    std::size_t low = SIZE_MAX, high = 0, over_low = SIZE_MAX, over_high = 0, row_low = SIZE_MAX,
                row_high = 0;
    for (const KeyRecord& k : viewer.keys) {
      if (k.command != command || k.cost.change.cells == 0) continue;
      ++count;
      const std::size_t bytes = k.cost.output.size();
      const std::size_t budget = scroll_budget(k.before, k.after, new_row);
      // Beyond the glyphs: what the budget less its allowance leaves over.
      const std::size_t glyphs = budget - kScrollAllowance;
      holds = holds && bytes <= budget;
      low = std::min(low, bytes);
      high = std::max(high, bytes);
      row_low = std::min(row_low, row_utf8_bytes(k.after, new_row));
      row_high = std::max(row_high, row_utf8_bytes(k.after, new_row));
      const std::size_t over = bytes > glyphs ? bytes - glyphs : 0;
      over_low = std::min(over_low, over);
      over_high = std::max(over_high, over);
    }
    if (count == 0) continue;
    table.add({std::string(command) + ": new row + status change + " +
                   std::to_string(kScrollAllowance) + " B",
               verdict(holds),
               std::to_string(count) + " presses sent " + sizes(low, high) + " B; new row " +
                   sizes(row_low, row_high) + " B of UTF-8; beyond the glyphs " +
                   sizes(over_low, over_high) + " B"});
  }
  // Pages, and beside them the other full redraws that change the window.
  for (const CommandFigures& f : command_figures(viewer)) {
    if (f.command == "Down" || f.command == "Up" || f.command == "Esc" || f.change.cells == 0)
      continue;
    int count = 0, over = 0;
    std::string worst;
    double worst_ratio = 0;
    for (const KeyRecord& k : viewer.keys) {
      // Only the key that redraws the window counts: not the keys typed into a prompt.
      if (k.command != f.command || k.cost.change.cells <= kColumns) continue;
      ++count;
      const std::size_t bytes = k.cost.output.size();
      const double r = static_cast<double>(bytes) / static_cast<double>(k.cost.change.utf8_bytes);
      if (bytes > page_budget(k.cost.change)) {
        ++over;
        if (r > worst_ratio) {
          worst_ratio = r;
          worst = std::to_string(bytes) + " B for " + std::to_string(k.cost.change.utf8_bytes) +
                  " B of glyphs";
        }
      }
    }
    if (count == 0) continue;
    const bool page = f.command == "PgDn";
    std::string measured = ratio(f.bytes, f.change.utf8_bytes) + " × overall; " +
                           std::to_string(over) + " of " + std::to_string(count) + " over";
    if (over > 0) measured += ", worst " + fixed(worst_ratio, 2) + " × (" + worst + ")";
    table.add({f.command + (page ? ": ≤ 1.3 × UTF-8 of changed cells + " +
                                       std::to_string(kPageAllowance) + " B"
                                 : " (the same measure)"),
               page ? verdict(over == 0) : (over == 0 ? "within" : "over"), measured});
  }
  // Colour changes and frames.
  {
    int sgr = viewer.start_audit.sgr, idle = viewer.start_audit.idle_sgr;
    int unwrapped = viewer.start_audit.wrapped ? 0 : 1, frames = 0, multi = 0;
    long most_writes = viewer.start.writes.value_or(0);
    std::size_t blanks = viewer.start_audit.blank_run_bytes, total = viewer.start.output.size();
    for (const KeyRecord& k : viewer.keys) {
      blanks += k.audit.blank_run_bytes;
      total += k.cost.output.size();
      sgr += k.audit.sgr;
      idle += k.audit.idle_sgr;
      if (is_exit(k)) continue;
      if (!k.audit.wrapped) ++unwrapped;
      if (k.audit.sync_begins > 0) ++frames;
      if (k.cost.writes && *k.cost.writes > 1) ++multi;
      most_writes = std::max(most_writes, k.cost.writes.value_or(0));
    }
    table.add({"(blanks written as spaces)", "",
               std::to_string(blanks) + " B of " + std::to_string(total) +
                   " in runs of four or more spaces"});
    table.add({"SGR only where the attribute changes", verdict(idle == 0),
               std::to_string(idle) + " of " + std::to_string(sgr) + " SGRs changed nothing used"});
    table.add({"one write per frame, in synchronized output", verdict(unwrapped == 0 && multi == 0),
               std::to_string(frames) + " framed keys + the first frame; " +
                   std::to_string(unwrapped) + " not wrapped; most writes for one key " +
                   std::to_string(most_writes)});
  }
  return table.render(format);
}

}  // namespace bench
