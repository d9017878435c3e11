// The command-line conventions every program follows: `--help` and `--version`
// on standard output with status 0, `--` to end the options, and any other mistake as one
// usage line on standard error with status 2.
#pragma once

#include <cstdio>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace cli {

inline constexpr int kUsageStatus = 2;  // a command line the program cannot take

// An option the program takes besides --help and --version, such as "-o" with a value.
struct OptionRule {
  std::string_view name;
  bool takes_value = false;
};

// What a command line asks for. Arguments are read in order; the first --help, --version or
// mistake decides, so `prog --help anything` shows the help.
struct CommandLine {
  enum class Ask { kRun, kHelp, kVersion, kUsageError };
  Ask ask = Ask::kRun;
  std::string problem;                // kUsageError: what was wrong, already printable
  std::vector<std::string> operands;  // in order; everything after "--" is one
  std::map<std::string, std::string, std::less<>> values;  // declared options given, by name
};

// Options and operands may come in any order; "-" is an operand. A declared option with a
// value takes the next argument ("-o name") or the rest of its own ("-oname"); giving it
// twice is a mistake rather than a silent choice.
CommandLine parse_command_line(std::span<const char* const> arguments,
                               std::span<const OptionRule> options = {});

// The argument as it can be shown on a terminal: control bytes and bytes that are not UTF-8
// of a printable character become \xNN, so no argument can send a sequence to the terminal.
std::string printable(std::string_view argument);

// The text a program prints for each ask.
struct ProgramText {
  std::string_view name;      // the program's name in every message
  std::string_view synopsis;  // the usage line after "Usage: NAME " (may hold several lines)
  std::string_view help;      // what follows the usage line in --help
};

// "NAME: PROBLEM (usage: NAME SYNOPSIS's first line)" on one line, to err; returns kUsageStatus.
int usage_error(const ProgramText& text, std::string_view problem, std::FILE* err);

// Answers --help, --version and a usage error on out and err, and returns the status to exit
// with; returns -1 when the command line asks to run. A failed write of the help or version
// (a full disk, a closed pipe) is reported on err with status 1, never as success.
int answer_command_line(const CommandLine& line, const ProgramText& text, std::FILE* out,
                        std::FILE* err);

}  // namespace cli
