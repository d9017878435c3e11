// The shared command-line parser and the help, version and usage-error answers.
#include "cli/command_line.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "console/utf8.h"
#include "generated/version.h"

namespace cli {
namespace {

// Length of the UTF-8 sequence at s[i] when it is well formed and encodes a character that a
// terminal shows (not a C1 control), else 0.
std::size_t printable_sequence(std::string_view s, std::size_t i) {
  // The bytes C2 9B are valid UTF-8 for U+009B, a control that opens a terminal sequence; the
  // bound at A0 rejects it, and printable then escapes both bytes.
  const auto c = console::decode_utf8(s.substr(i));
  return c.status == console::Utf8Char::Status::kOk && c.code >= 0xA0 ? c.length : 0;
}

std::string quoted(std::string_view argument) { return "'" + printable(argument) + "'"; }

// Without a newline, find gives npos and the whole text is returned.
std::string_view first_line(std::string_view text) { return text.substr(0, text.find('\n')); }

// Writes everything and flushes; false when any of it did not reach the file.
bool write_all(std::FILE* out, std::string_view text) {
  const bool wrote = std::fwrite(text.data(), 1, text.size(), out) == text.size();
  // The flush comes first in the condition, so it runs even after a short write. Buffered output
  // may meet a full disk only here.
  return std::fflush(out) == 0 && wrote && std::ferror(out) == 0;
}

}  // namespace

std::string printable(std::string_view argument) {
  std::string out;
  for (std::size_t i = 0; i < argument.size();) {
    const auto b = static_cast<unsigned char>(argument[i]);
    if (b >= 0x20 && b < 0x7F) {
      out += static_cast<char>(b);
      ++i;
    } else if (const std::size_t n = printable_sequence(argument, i); n != 0) {
      out.append(argument.substr(i, n));
      i += n;
    } else {
      // Escapes one byte and moves on by one, so decoding starts afresh at the next byte. 0x1b
      // splits into 1 and b and becomes \x1b.
      constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
      ++i;
    }
  }
  return out;
}

CommandLine parse_command_line(std::span<const char* const> arguments,
                               std::span<const OptionRule> options) {
  CommandLine line;
  // Returns a copy of the line with the operands and values read before the mistake still in it.
  const auto fail = [&line](std::string problem) {
    line.ask = CommandLine::Ask::kUsageError;
    line.problem = std::move(problem);
    return line;
  };
  bool options_ended = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view arg = arguments[i];
    // An empty argument does not start with '-', so it is an operand too. After "--" this test
    // takes everything, a second "--" included.
    if (options_ended || arg == "-" || !arg.starts_with('-')) {
      line.operands.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      options_ended = true;
    } else if (arg == "--help") {
      line.ask = CommandLine::Ask::kHelp;
      return line;
    } else if (arg == "--version") {
      line.ask = CommandLine::Ask::kVersion;
      return line;
    } else {
      const OptionRule* option = nullptr;
      std::string_view attached;  // "-oname": the value joined to its option
      for (const auto& o : options) {
        if (arg == o.name) {
          // An exact name matches any kind of option. Only a short one that takes a value may have
          // it joined: with "-o" declared, "-ofile" leaves "file" in attached.
          option = &o;
        } else if (o.takes_value && !o.name.starts_with("--") && arg.starts_with(o.name)) {
          option = &o;
          attached = arg.substr(o.name.size());
        }
      }
      if (option == nullptr) return fail("unknown option " + quoted(arg));
      const std::string name(option->name);
      // Checked before a value is taken, for flags as well as for options with values.
      if (line.values.contains(name)) return fail("option " + quoted(name) + " given twice");
      if (!option->takes_value) {
        // A flag is stored with an empty value, so its presence in the map is what tells that it
        // was given.
        line.values[name] = "";
      } else if (!attached.empty()) {
        line.values[name] = attached;
      } else if (i + 1 < arguments.size()) {
        // The next argument is taken whatever it looks like: "-o --help" sets the value to
        // "--help" and shows no help. Advancing i keeps it from being read again.
        line.values[name] = arguments[++i];
      } else {
        return fail("option " + quoted(name) + " needs a value");
      }
    }
  }
  return line;
}

int usage_error(const ProgramText& text, std::string_view problem, std::FILE* err) {
  const std::string message = std::string(text.name) + ": " + std::string(problem) +
                              " (usage: " + std::string(text.name) + " " +
                              std::string(first_line(text.synopsis)) + ")\n";
  write_all(err, message);
  return kUsageStatus;
}

int answer_command_line(const CommandLine& line, const ProgramText& text, std::FILE* out,
                        std::FILE* err) {
  std::string answer;
  switch (line.ask) {
    case CommandLine::Ask::kRun:
      // No exit status is negative, so the caller can tell "go on and run" from a status to exit
      // with.
      return -1;
    case CommandLine::Ask::kUsageError:
      return usage_error(text, line.problem, err);
    case CommandLine::Ask::kHelp: {
      // One line per form of the synopsis, the later ones under "or:".
      std::string_view rest = text.synopsis;
      // Both leads are seven characters long, so the program's name lines up under itself.
      for (std::string_view lead = "Usage: "; !rest.empty(); lead = "  or:  ") {
        const auto form = first_line(rest);
        answer += std::string(lead) + std::string(text.name) + " " + std::string(form) + "\n";
        // Skips the form and its newline. The last form may have none, and removing more than is
        // left would be undefined, hence the minimum.
        rest.remove_prefix(std::min(rest.size(), form.size() + 1));
      }
      answer += '\n';
      answer += text.help;
      break;
    }
    case CommandLine::Ask::kVersion:
      answer = std::string(text.name) + " (" + std::string(generated::kProduct) + ") " +
               std::string(generated::kVersion) + "\n";
      break;
  }
  // Cleared first, so that a reason left by an earlier call is not reported for this write; if it
  // stays 0, the message names no reason.
  errno = 0;
  if (!write_all(out, answer)) {
    const std::string reason = errno != 0 ? std::string(": ") + std::strerror(errno) : "";
    write_all(err, std::string(text.name) + ": write error" + reason + "\n");
    return 1;
  }
  return 0;
}

}  // namespace cli
