// The programs' shared main: answers the command line, checks for a terminal, builds the console
// and services, runs the viewer.
#include "programs/support/run_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "cli/command_line.h"
#include "devices/device_file_service.h"
#include "document/image.h"
#include "programs/support/environment.h"
#include "programs/support/piped_output.h"
#include "programs/support/terminal_files.h"
#include "terminal/terminal_console.h"
#include "viewer/command_loop.h"
#include "viewer/state.h"

namespace programs {
using namespace cli;  // the command-line conventions every program follows
namespace {

// Where the keys come from: standard input when it is a terminal, else /dev/tty; -1 when
// neither is.
class TerminalInput {
 public:
  static TerminalInput open() {
    if (isatty(STDIN_FILENO) != 0) return TerminalInput(STDIN_FILENO, false);
    return TerminalInput(::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC), true);
  }
  ~TerminalInput() {
    if (owned_ && fd_ >= 0) close(fd_);
  }
  TerminalInput(const TerminalInput&) = delete;
  TerminalInput& operator=(const TerminalInput&) = delete;
  int fd() const { return fd_; }

 private:
  TerminalInput(int fd, bool owned) : fd_(fd), owned_(owned) {}
  int fd_;
  bool owned_;
};

// The viewer's --help after its usage line: what it shows, the keys, the environment.
std::string viewer_help(std::string_view document, std::string_view manual) {
  std::string help = "Shows " + std::string(document) + R"( built into this program. It draws an
80 x 25 colour text screen on the terminal of standard output, which must be
at least 80 x 24, and reads its keys from standard input, or from /dev/tty
when standard input is not a terminal. After Esc the document stays on the terminal.

Written to a pipe or a file, it writes the document instead as a reader sees
it: one line per document line, without markup, in the locale's characters,
and with ANSI colours (for less -R) when --color=always is given.

Keys:
  Up, Down      scroll one line
  PgUp, PgDn    22 lines back or on
  Home, End     first page, last page
  Left, Right   20 columns sideways
  F1 ... F10    jump to the section with that label
  N             go to a line by its number
  F, C          find a text (letters in either case), continue to the next line
  T             print the document to LPT1, LPT2, LPT3, PRN or a file
  Esc           quit; in a prompt, cancel it
In a prompt: Left, Right, Home or End (erase the field), Ins (insert or
overwrite), Delete, Backspace, Enter.

Environment:
  TERM          the terminal's type, looked up in the terminfo database
  COLORTERM     truecolor or 24bit: the exact VGA palette
  NO_COLOR      set and not empty: no colours; attributes show as reverse
                video, bold and blink
  LC_ALL, LC_CTYPE, LANG
                a UTF-8 locale shows the code page 437 glyphs as Unicode,
                any other ASCII look-alikes
  LPT1, LPT2, LPT3
                the print queue that name prints to (PRN is LPT1); unset: the
                port device /dev/lp0 ... /dev/lp2, else the default destination

Options:
  --color=WHEN  colours in the written document: always, never or auto (the
                default; colours only on a terminal, so none in a pipe)
  --help        show this help and exit
  --version     show the version and exit
)";
  if (!manual.empty()) help += "\nSee the manual page " + std::string(manual) + ".\n";
  return help;
}

// "--color=WHEN" as the option and its value, which the command line's rules take as two
// arguments; nothing is split after "--".
std::vector<const char*> split_long_values(std::span<const char* const> arguments,
                                           std::vector<std::string>& storage) {
  constexpr std::string_view kColour = "--color=";
  storage.reserve(arguments.size());
  std::vector<const char*> split;
  bool options_ended = false;
  for (const char* argument : arguments) {
    const std::string_view arg = argument;
    options_ended = options_ended || arg == "--";
    if (!options_ended && arg.starts_with(kColour)) {
      split.push_back("--color");
      storage.emplace_back(arg.substr(kColour.size()));
      split.push_back(storage.back().c_str());
    } else {
      split.push_back(argument);
    }
  }
  return split;
}

}  // namespace

int run_program(int argc, const char* const* argv, const ViewerProgram& program) {
  const std::string name = printable(program_invocation_short_name);
  const std::string help = viewer_help(program.document, program.manual);
  const ProgramText text{name, "[--color=WHEN] [--help | --version]", help};
  std::vector<std::string> values;
  const std::vector<const char*> arguments = split_long_values(
      std::span(argv, static_cast<std::size_t>(argc)).subspan(argc > 0 ? 1 : 0), values);
  const OptionRule options[] = {{.name = "--color", .takes_value = true}};
  const CommandLine line = parse_command_line(arguments, options);
  if (const int status = answer_command_line(line, text, stdout, stderr); status >= 0)
    return status;
  if (!line.operands.empty())
    return usage_error(text, "unexpected argument '" + printable(line.operands.front()) + "'",
                       stderr);
  std::optional<ColourWhen> colour = ColourWhen::kAuto;
  if (const auto given = line.values.find("--color"); given != line.values.end()) {
    colour = colour_when(given->second);
    if (!colour)
      return usage_error(
          text, "--color takes always, never or auto, not '" + printable(given->second) + "'",
          stderr);
  }
  const ProcessEnvironment environment = read_environment();
  terminal::TerminalModes modes;
  modes.glyphs = terminal::glyph_mode_for(environment.character_set);
  if (isatty(STDOUT_FILENO) == 0) {
    // A pipe or a file: the document as text, as pagers and man do; colours only when asked
    // for, since auto means colours on a terminal.
    try {
      return write_document(STDOUT_FILENO, document::Image(program.image),
                            modes.glyphs == terminal::GlyphMode::kUtf8,
                            colour == ColourWhen::kAlways, name, stderr);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
      return 1;
    }
  }
  // Keys from standard input, or, when that is elsewhere (catalog < file), from the
  // controlling terminal that standard output shows on; closed when the run is over.
  const TerminalInput keys = TerminalInput::open();
  if (keys.fd() < 0) {
    std::fprintf(stderr, "%s: standard input and output must be a terminal\n", name.c_str());
    return 1;
  }
  const std::optional<std::string>& term = environment.terminal.term;
  modes.capabilities = terminal::capabilities_for(
      term ? terminal::read_description(*term) : std::nullopt, environment.terminal);
  if (!modes.capabilities.cursor_addressing) {
    // Refused before raw mode or any byte: the terminal is left exactly as it was.
    std::fprintf(
        stderr,
        "%s: the terminal (TERM=%s) cannot move its cursor; a full-screen terminal is needed\n",
        name.c_str(), term ? printable(*term).c_str() : "unset");
    return 1;
  }
  try {
    const document::Image document(program.image);
    terminal::TerminalConsole terminal(keys.fd(), STDOUT_FILENO, modes);
    TerminalFiles printing(terminal, modes, environment, name);
    auto& files = printing.service();
    viewer::State state(document, terminal, files);
    try {
      viewer::run(state);
    } catch (const console::InputClosed&) {
      // The terminal hung up or its input ended: the run is over, nothing went wrong.
    }
    terminal.finish();
    return 0;
  } catch (const std::exception& e) {
    // The console's destructor has handed the terminal back by now.
    std::fprintf(stderr, "%s: %s\n", name.c_str(), e.what());
    return 1;
  }
}

}  // namespace programs
