// The watched view: a console that turns file changes into reloads, and the viewer run again
// over each new image.
#include "programs/watched_view.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>

#include "console/cp437.h"
#include "console/utf8.h"
#include "devices/device_file_service.h"
#include "kit/check.h"
#include "kit/document_file.h"
#include "kit/file_watch.h"
#include "programs/support/environment.h"
#include "programs/support/terminal_files.h"
#include "terminal/terminal_console.h"
#include "viewer/command_loop.h"
#include "viewer/screen_layout.h"
#include "viewer/state.h"

namespace programs {
namespace {

// Thrown out of the viewer when the file has become a good document: the run starts again.
struct Reload {
  std::vector<std::uint8_t> image;
};

// A message as code page 437 cells of the status row: characters it lacks become '?'.
std::string status_cells(std::string_view utf8) {
  std::string cells;
  while (!utf8.empty() && cells.size() < console::kColumns) {
    const auto c = console::decode_utf8(utf8);
    const std::size_t length = std::max<std::size_t>(1, c.length);
    const auto byte =
        c.status == console::Utf8Char::Status::kOk ? console::from_unicode(c.code) : std::nullopt;
    cells += static_cast<char>(byte.value_or('?'));
    utf8.remove_prefix(std::min(length, utf8.size()));
  }
  cells.resize(console::kColumns, ' ');
  return cells;
}

// The terminal console as the viewer sees it, but woken by the file watch: a change that gives
// a good document ends the run with Reload; one that fails the check shows its first message
// on the status row, drawn through the screen like every other cell.
class WatchingConsole : public console::Console {
 public:
  WatchingConsole(terminal::TerminalConsole& terminal, kit::FileWatch& watch, std::string file)
      : terminal_(terminal), watch_(watch), file_(std::move(file)) {
    terminal_.set_wake_fd(watch_.fd());
  }

  void set_cursor(console::Position p) override { terminal_.set_cursor(p); }
  console::Position get_cursor() const override { return terminal_.get_cursor(); }
  void write_char(std::uint8_t ch, std::uint8_t attr, int count) override {
    terminal_.write_char(ch, attr, count);
  }
  void scroll_up(console::Rect r, int lines, std::uint8_t fill) override {
    terminal_.scroll_up(r, lines, fill);
  }
  void scroll_down(console::Rect r, int lines, std::uint8_t fill) override {
    terminal_.scroll_down(r, lines, fill);
  }
  void teletype(std::uint8_t ch) override { terminal_.teletype(ch); }

  console::Key read_key() override {
    for (;;) {
      show_notice();
      const console::Key key = terminal_.read_key();
      if (key != terminal::TerminalConsole::kWakeKey) return key;
      if (watch_.changed()) reload();
    }
  }

 private:
  // Reads and checks the file again: a good document ends the run with Reload, any other
  // outcome becomes the notice.
  void reload() {
    char* said = nullptr;
    std::size_t length = 0;
    std::FILE* err = open_memstream(&said, &length);
    if (err == nullptr) return;
    const auto text = kit::read_document(file_, err);
    std::fclose(err);
    std::string problem(said, length);  // "FILE: error: cannot read: ..."
    std::free(said);
    if (text) {
      auto built = kit::check(*text);
      if (!built.has_errors()) {
        notice_.reset();
        throw Reload{std::move(built.image)};
      }
      const auto& first = *std::find_if(built.findings.begin(), built.findings.end(), [](auto& f) {
        return f.severity == document::Severity::kError;
      });
      problem = std::to_string(first.line) + ':' + std::to_string(first.column) +
                ": error: " + first.message;
    }
    while (!problem.empty() && problem.back() == '\n') problem.pop_back();
    notice_ = status_cells(problem);
  }

  // On the status row while it shows the viewer's own status line, never over a prompt.
  void show_notice() {
    if (!notice_) return;
    const auto& screen = terminal_.screen();
    for (std::size_t c = 0; c < viewer::kStatusCommands.size(); ++c) {
      if (screen.at(viewer::kStatusRow, static_cast<int>(c)).ch !=
          static_cast<std::uint8_t>(viewer::kStatusCommands[c])) {
        return;
      }
    }
    const auto cursor = terminal_.get_cursor();
    for (int c = 0; c < console::kColumns; ++c) {
      terminal_.set_cursor({viewer::kStatusRow, c});
      terminal_.write_char(static_cast<std::uint8_t>((*notice_)[c]), kNoticeAttribute, 1);
    }
    terminal_.set_cursor(cursor);
  }

  static constexpr std::uint8_t kNoticeAttribute = 0x4F;  // bright white on red
  terminal::TerminalConsole& terminal_;
  kit::FileWatch& watch_;
  std::string file_;
  std::optional<std::string> notice_;  // 80 cells, while the file fails the check
};

}  // namespace

int run_watched_view(const std::string& file, std::vector<std::uint8_t> image) {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
    std::fprintf(stderr, "pagekit: view --watch needs a terminal on standard input and output\n");
    return 1;
  }
  const ProcessEnvironment environment = read_environment();
  terminal::TerminalModes modes;
  modes.glyphs = terminal::glyph_mode_for(environment.character_set);
  const auto& term = environment.terminal.term;
  modes.capabilities = terminal::capabilities_for(
      term ? terminal::read_description(*term) : std::nullopt, environment.terminal);
  if (!modes.capabilities.cursor_addressing) {
    std::fprintf(stderr, "pagekit: the terminal cannot move its cursor\n");
    return 1;
  }
  try {
    kit::FileWatch watch(file);
    terminal::TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, modes);
    TerminalFiles printing(terminal, modes, environment, "pagekit");
    auto& files = printing.service();
    WatchingConsole console(terminal, watch, file);
    viewer::View view;
    for (bool quit = false; !quit;) {
      const document::Image document(image);
      viewer::State state(document, console, files);
      // The top line stays where the new document still has it.
      state.view = {static_cast<std::int16_t>(
                        std::clamp<int>(view.top_line, 0, std::max(0, document.line_count() - 1))),
                    view.offset};
      try {
        viewer::run(state);
        quit = true;
      } catch (Reload& reload) {
        view = state.view;
        image = std::move(reload.image);
      } catch (const console::InputClosed&) {
        quit = true;
      }
    }
    terminal.finish();
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "pagekit: %s\n", e.what());
    return 1;
  }
}

}  // namespace programs
