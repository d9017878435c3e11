// The report: figures gathered per command, laid out as a text or Markdown table, and the targets.
#include "bench/report.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "pty/output_budget.h"
#include "viewer/screen_layout.h"

namespace bench {
namespace {

// Turns the key records of two reading runs into printable tables. Keys are first summed by
// command into CommandFigures; the start and the whole run are put into the same shape, so one
// formatter serves every kind of row. The comparison sets both runs' figures side by side, while
// the target report tests them and shows the numbers behind each verdict. Both fill a Table, which
// measures its columns only when rendered, after the last row is in.
std::string fixed(double v, int decimals) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string ratio(std::size_t a, std::size_t b) {
  // A zero divisor gives "-" instead of infinity or NaN in the table; 7 over 4 gives "1.75".
  return b == 0 ? "-" : fixed(static_cast<double>(a) / static_cast<double>(b), 2);
}

// The count becomes a double before the division, so 1500 µs is 1.5 ms and not 1.
double ms(pty::Micros t) { return static_cast<double>(t.count()) / 1000.0; }

// Rows of cells, shown aligned for a terminal or as a Markdown table.
class Table {
 public:
  // `figures`: every column after the first holds numbers, set flush right.
  Table(std::vector<std::string> header, bool figures) : figures_(figures) {
    // The header is row 0 and fixes the number of columns: render sizes its widths from it, so a
    // later row may be shorter but never longer.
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
        // The width is the largest length in the column, so this subtraction cannot go below zero.
        const std::string pad(width[c] - length(cell), ' ');
        if (format == Format::kMarkdown) {
          out += "| " + cell + pad + " ";
        } else {
          // Names to the left, figures to the right.
          out += c == 0 ? cell + pad : figures_ ? "  " + pad + cell : "  " + cell + pad;
        }
      }
      // Drops the padding after the last cell. The search covers all of the output so far, but the
      // newline of the row before stops it; if nothing but spaces is found, npos + 1 wraps to 0
      // and the string is emptied.
      if (format == Format::kText) out.erase(out.find_last_not_of(' ') + 1);
      out += format == Format::kMarkdown ? "|\n" : "\n";
      if (r == 0 && format == Format::kMarkdown) {
        // The rule under the header is as wide as a cell with its two spaces: for a width of 5,
        // six dashes and one closing character. A colon at the end makes Markdown align the column
        // right.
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
    // Bytes of the form 10xxxxxx continue a character and are skipped, so "—", three bytes long,
    // counts as one column.
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (c & 0xC0) != 0x80; }));
  }
  bool figures_;
  std::vector<std::vector<std::string>> rows_;
};

// One side's cells of a row: bytes and cells per press, bytes per changed cell, bytes
// over the changed cells' UTF-8, mean key-to-frame time, writes per press.
std::vector<std::string> side(const CommandFigures& f) {
  // At least one press is assumed, so figures without presses divide by 1 and not by 0.
  const double n = std::max(1, f.presses);
  // These six cells must keep the order of the header in comparison_table, and their number must
  // match kNoSide.
  return {fixed(static_cast<double>(f.bytes) / n, 0),
          fixed(f.change.cells / n, 0),
          ratio(f.bytes, static_cast<std::size_t>(f.change.cells)),
          ratio(f.bytes, f.change.utf8_bytes),
          f.timed_keys == 0 ? "-" : fixed(ms(f.latency) / f.timed_keys, 2),
          f.writes ? fixed(static_cast<double>(*f.writes) / n, 1) : "-"};
}

// Fills the pager's six columns when it has no figures for a command, so the last column stays in
// its place.
const std::vector<std::string> kNoSide(6, "—");

CommandFigures start_figures(const pty::ReadingRun& run) {
  CommandFigures f;
  f.command = "start (first frame)";
  // The start counts as one press and one timed key, so the per-press means in side come out as
  // the plain values.
  f.presses = 1;
  f.bytes = run.start.output.size();
  f.change = run.start.change;
  f.writes = run.start.writes;
  f.latency = run.start.latency;
  f.timed_keys = 1;
  return f;
}

CommandFigures total_figures(const pty::ReadingRun& run) {
  // Beginning with the start's figures includes the first frame in the total. The press count
  // stays 1, so side shows sums for the whole run, not means.
  CommandFigures t = start_figures(run);
  t.command = "whole run";
  for (const pty::KeyRecord& k : run.keys) {
    t.bytes += k.cost.output.size();
    t.change.cells += k.cost.change.cells;
    t.change.utf8_bytes += k.cost.change.utf8_bytes;
  }
  // Writes and times are not summed here. Without a write count and with no timed keys, side
  // prints "-" in both columns, whatever latency the start left behind.
  t.writes.reset();
  t.timed_keys = 0;
  return t;
}

std::string sizes(std::size_t low, std::size_t high) {
  return low == high ? std::to_string(low) : std::to_string(low) + "–" + std::to_string(high);
}

}  // namespace

std::vector<CommandFigures> command_figures(const pty::ReadingRun& run) {
  std::vector<CommandFigures> out;
  // Maps a command to its position in the result, not to an address, because push_back may move
  // the elements. Commands keep the order in which they first appear.
  std::map<std::string, std::size_t> index;
  int last_step = -1;
  for (const pty::KeyRecord& k : run.keys) {
    auto [it, added] = index.try_emplace(k.command, out.size());
    if (added) {
      out.push_back({});
      out.back().command = k.command;
      // A known zero to add to; the field's default is empty, which the sum below would take as
      // unknown.
      out.back().writes = 0;
    }
    CommandFigures& f = out[it->second];
    // Several keys in a row may belong to one step and then make one press: steps 3, 3, 4 of one
    // command give two presses and three keys.
    if (k.step != last_step) ++f.presses;
    last_step = k.step;
    ++f.keys;
    f.bytes += k.cost.output.size();
    f.change.cells += k.cost.change.cells;
    f.change.utf8_bytes += k.cost.change.utf8_bytes;
    // One key with an unknown count makes the command's sum unknown for good: 2, unknown, 3 gives
    // no value, not 5.
    if (f.writes && k.cost.writes)
      *f.writes += *k.cost.writes;
    else
      f.writes.reset();
    // A key that sent nothing has no frame to time. It is left out of the divisor too, so ten keys
    // with four silent ones are averaged over six.
    if (!k.cost.output.empty()) {
      f.latency += k.cost.latency;
      f.latency_max = std::max(f.latency_max, k.cost.latency);
      ++f.timed_keys;
    }
  }
  return out;
}

std::string comparison_table(const std::string& document, const pty::ReadingRun& viewer,
                             const pty::ReadingRun& pager, Format format) {
  // Fifteen columns: the command, its presses, six for each run and the quotient. Each row added
  // below must fill them in this order.
  Table table({"command", "n", document + " bytes", "cells", "B/cell", "×UTF-8", "ms", "writes",
               "less bytes", "cells", "B/cell", "×UTF-8", "ms", "writes", "bytes ÷ less"},
              true);
  const auto row = [&table](const CommandFigures& v, const CommandFigures* p) {
    std::vector<std::string> cells = {v.command, std::to_string(v.presses)};
    const auto ours = side(v);
    cells.insert(cells.end(), ours.begin(), ours.end());
    const auto theirs = p ? side(*p) : kNoSide;
    cells.insert(cells.end(), theirs.begin(), theirs.end());
    // Cross-multiplying compares bytes per press without rounding either mean first: 300 B in 3
    // presses against 400 B in 2 is 600 / 1200, or 0.50. A missing command or a silent pager gives
    // a dash.
    cells.push_back(p && p->bytes > 0 ? ratio(v.bytes * p->presses, p->bytes * v.presses) : "—");
    table.add(cells);
  };
  const CommandFigures vs = start_figures(viewer);
  const CommandFigures ps = start_figures(pager);
  row(vs, &ps);
  const auto theirs = command_figures(pager);
  // The viewer's commands decide the rows, so one found only in the pager's run gets none. The
  // pointer passed on refers into theirs, which outlives the loop.
  for (const CommandFigures& f : command_figures(viewer)) {
    const auto match = std::find_if(theirs.begin(), theirs.end(), [&f](const CommandFigures& p) {
      return p.command == f.command;
    });
    row(f, match == theirs.end() ? nullptr : &*match);
  }
  const CommandFigures vt = total_figures(viewer);
  const CommandFigures pt = total_figures(pager);
  row(vt, &pt);
  const auto rss = [](const pty::ReadingRun& r) {
    return r.peak_rss_kb ? std::to_string(*r.peak_rss_kb) + " KB" : "-";
  };
  // The empty cells place each peak under its own run's byte column, the third and the ninth.
  table.add({"peak RSS", "", rss(viewer), "", "", "", "", "", rss(pager), "", "", "", "", "", ""});
  return table.render(format);
}

std::string target_report(const std::string& document, const pty::ReadingRun& viewer,
                          const pty::ReadingRun& pager, Format format) {
  Table table({document + ": target", "verdict", "measured"}, false);
  const auto verdict = [](bool holds) { return holds ? "holds" : "FAILS"; };
  const auto is_exit = [](const pty::KeyRecord& k) { return k.command == "Esc"; };
  const auto figures = [](const pty::ReadingRun& run, const std::string& command) {
    const auto all = command_figures(run);
    const auto it = std::find_if(all.begin(), all.end(), [&command](const CommandFigures& f) {
      return f.command == command;
    });
    // A command that the run lacks gives empty figures, which per_press turns into 0 bytes.
    return it == all.end() ? CommandFigures{} : *it;
  };
  const auto per_press = [](const CommandFigures& f) {
    return f.presses == 0 ? 0.0 : static_cast<double>(f.bytes) / f.presses;
  };

  // The whole run against less's.
  {
    const std::size_t ours = total_figures(viewer).bytes;
    const std::size_t theirs = total_figures(pager).bytes;
    // Whole numbers keep the limit exact: against 1000 B, 700 B holds (7000 ≤ 7000) and 701 B
    // fails (7010 > 7000).
    table.add({"whole run ≤ 0.7 × less", verdict(ours * 10 <= theirs * 7),
               std::to_string(ours) + " B against " + std::to_string(theirs) +
                   " B: " + ratio(ours, theirs) + " ×"});
  }
  // A Down and a page against less's, per press.
  for (const auto& [command, name] : {std::pair{"Down", "Down"}, {"PgDn", "a full page (PgDn)"}}) {
    const CommandFigures ours = figures(viewer, command);
    const CommandFigures theirs = figures(pager, command);
    // The largest output of a single key, whereas the figure printed beside it is a mean over
    // presses.
    std::size_t most = 0;
    for (const pty::KeyRecord& k : viewer.keys)
      if (k.command == command) most = std::max(most, k.cost.output.size());
    table.add({std::string(name) + " ≤ less's", verdict(per_press(ours) <= per_press(theirs)),
               fixed(per_press(ours), 0) + " B a press (most " + std::to_string(most) +
                   ") against " + fixed(per_press(theirs), 0) + " B"});
  }
  // Redraws that change nothing.
  {
    int count = 0;
    std::size_t most = 0;
    for (const pty::KeyRecord& k : viewer.keys) {
      // The exit key ends the program, so its output is no redraw to be judged here.
      if (is_exit(k) || k.cost.change.cells != 0) continue;
      ++count;
      most = std::max(most, k.cost.output.size());
    }
    // With no such key there is nothing to judge, and the row shows "-" instead of a verdict that
    // holds by default.
    table.add({"unchanged redraw sends nothing", count == 0 ? "-" : verdict(most == 0),
               count == 0 ? "no key of the script left the screen as it was"
                          : std::to_string(count) + " keys changed no cell; most sent " +
                                std::to_string(most) + " B"});
  }
  // One-line scrolls against what a new row must cost.
  for (const auto& [command, new_row] :
       {std::pair{"Down", viewer::kTextBottom}, {"Up", viewer::kTextTop}}) {
    int count = 0;
    bool holds = true;
    // Starting low at the largest value and high at zero lets the first key set both.
    std::size_t low = SIZE_MAX, high = 0;
    for (const pty::KeyRecord& k : viewer.keys) {
      // Presses that moved nothing, such as Down at the end of the text, fall under the
      // unchanged-redraw target above.
      if (k.command != command || k.cost.change.cells == 0) continue;
      ++count;
      const std::size_t bytes = k.cost.output.size();
      // The limit is worked out anew for each key from its own screens before and after, and one
      // key over its limit fails the whole row.
      holds = holds && bytes <= pty::scroll_budget(k.before, k.after, new_row);
      low = std::min(low, bytes);
      high = std::max(high, bytes);
    }
    if (count == 0) continue;
    table.add({std::string(command) + ": new row + status change + " +
                   std::to_string(pty::kScrollAllowance) + " B",
               verdict(holds), std::to_string(count) + " presses sent " + sizes(low, high) + " B"});
  }
  // Start-up and memory against less's.
  {
    const double ours = ms(viewer.start.latency), theirs = ms(pager.start.latency);
    table.add({"start-up to the first frame ≤ less's", verdict(ours <= theirs),
               fixed(ours, 2) + " ms against " + fixed(theirs, 2) + " ms"});
    // Both peaks must be known before either is read; otherwise the row has no verdict.
    const bool known = viewer.peak_rss_kb && pager.peak_rss_kb;
    table.add({"peak memory ≤ less's",
               known ? verdict(*viewer.peak_rss_kb <= *pager.peak_rss_kb) : "-",
               known ? std::to_string(*viewer.peak_rss_kb) + " KB against " +
                           std::to_string(*pager.peak_rss_kb) + " KB"
                     : "unknown"});
  }
  // Colour changes and frames.
  {
    int sgr = viewer.start_audit.sgr, idle = viewer.start_audit.idle_sgr, multi = 0;
    long most_writes = viewer.start.writes.value_or(0);
    std::size_t blanks = viewer.start_audit.blank_run_bytes, total = viewer.start.output.size();
    std::size_t text = viewer.start_audit.text_bytes;
    for (const pty::KeyRecord& k : viewer.keys) {
      blanks += k.audit.blank_run_bytes;
      text += k.audit.text_bytes;
      total += k.cost.output.size();
      sgr += k.audit.sgr;
      idle += k.audit.idle_sgr;
      // The exit key counts in the byte and SGR sums above, but not in the writes per frame below.
      if (is_exit(k)) continue;
      if (k.cost.writes && *k.cost.writes > 1) ++multi;
      most_writes = std::max(most_writes, k.cost.writes.value_or(0));
    }
    table.add({"(blanks written as spaces)", "",
               std::to_string(blanks) + " B of " + std::to_string(total) +
                   " in runs of four or more spaces"});
    // The glyphs alone set a floor under the whole run that no choice of sequences
    // moves; what 0.7 x less's bytes leaves above it is all the moves, colours and erases.
    const std::size_t theirs = total_figures(pager).bytes;
    table.add({"(the text itself: printable bytes)", "",
               std::to_string(text) + " B of " + std::to_string(total) + ", " +
                   ratio(text, theirs) + " × less's run; the rest " + std::to_string(total - text) +
                   " B"});
    table.add({"SGR only where the attribute changes", verdict(idle == 0),
               std::to_string(idle) + " of " + std::to_string(sgr) + " SGRs changed nothing used"});
    table.add({"one write per frame", verdict(multi == 0),
               "most writes for one key " + std::to_string(most_writes)});
  }
  return table.render(format);
}

}  // namespace bench
