// The command-line conventions: the shared parser, its answers, and the two programs run with
// --help, --version and wrong arguments, on a terminal and off one.
#include "cli/command_line.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "generated/version.h"
#include "viewer/screen_layout.h"

// Checks command-line handling at two levels. The in-process tests feed argument lists through
// parse() and hand the result to answer_command_line, comparing its return code and what it wrote
// to two streams. The parameterised tests start each real program through run_program and compare
// the exit status and output. Both levels collect output in Capture files, which are read back
// only after the writer has returned or ended.
extern char** environ;

namespace {

using Ask = cli::CommandLine::Ask;

// The flag in each rule says whether the option takes a value. With -o, both "-oshop" and "-o
// shop" yield "shop"; -q takes none, so "-qx" is an unknown option, not -q with the value x.
cli::CommandLine parse(std::vector<const char*> args) {
  static constexpr cli::OptionRule kOptions[] = {{"-o", true}, {"-q", false}};
  return cli::parse_command_line(args, kOptions);
}

TEST(CommandLine, OperandsOptionsAndTheirValues) {
  struct Case {
    std::vector<const char*> args;
    std::vector<std::string> operands;
    std::string output;  // the value of -o, "" when absent
  };
  // The "--" row shows that the marker itself is dropped and that everything after it is an
  // operand, even "--help" and "-o". A lone "-" is an operand with or without the marker.
  const Case cases[] = {
      {{}, {}, ""},
      {{"build", "doc.txt", "-o", "shop"}, {"build", "doc.txt"}, "shop"},
      {{"-oshop", "build", "doc.txt"}, {"build", "doc.txt"}, "shop"},
      {{"-o", "--help", "x"}, {"x"}, "--help"},  // a value is never an option
      {{"--", "--help", "-o", "-"}, {"--help", "-o", "-"}, ""},
      {{"-", "a b"}, {"-", "a b"}, ""},
  };
  for (const auto& c : cases) {
    const auto line = parse(c.args);
    EXPECT_EQ(line.ask, Ask::kRun) << line.problem;
    EXPECT_EQ(line.operands, c.operands);
    const auto o = line.values.find("-o");
    EXPECT_EQ(o == line.values.end() ? "" : o->second, c.output);
  }
  // An option without a value still gets an entry in values, so its presence is the whole answer.
  EXPECT_TRUE(parse({"-q"}).values.contains("-q"));
}

TEST(CommandLine, TheFirstHelpVersionOrMistakeDecides) {
  struct Case {
    std::vector<const char*> args;
    Ask ask;
    std::string problem;
  };
  // Arguments are judged from left to right: in the second row --version settles the answer before
  // --bogus is looked at, while in the fourth --bogus comes first and wins over --help. A repeat
  // counts across spellings, so "-o a" followed by "-ob" is given twice.
  const Case cases[] = {
      {{"--help"}, Ask::kHelp, ""},
      {{"x", "--version", "--bogus"}, Ask::kVersion, ""},
      {{"--help", "--version"}, Ask::kHelp, ""},
      {{"--bogus", "--help"}, Ask::kUsageError, "unknown option '--bogus'"},
      {{"-h"}, Ask::kUsageError, "unknown option '-h'"},
      {{"--hel"}, Ask::kUsageError, "unknown option '--hel'"},
      {{"--help=x"}, Ask::kUsageError, "unknown option '--help=x'"},
      {{"-o"}, Ask::kUsageError, "option '-o' needs a value"},
      {{"-o", "a", "-ob"}, Ask::kUsageError, "option '-o' given twice"},
      {{"-q", "-q"}, Ask::kUsageError, "option '-q' given twice"},
      {{"-qx"}, Ask::kUsageError, "unknown option '-qx'"},
      {{"--\x1b]0;owned\x07"}, Ask::kUsageError, "unknown option '--\\x1b]0;owned\\x07'"},
  };
  for (const auto& c : cases) {
    const auto line = parse(c.args);
    EXPECT_EQ(line.ask, c.ask) << c.args.front();
    EXPECT_EQ(line.problem, c.problem);
  }
}

TEST(CommandLine, PrintableKeepsTextAndEscapesWhatATerminalActsOn) {
  // Valid UTF-8 of two, three and four bytes passes unchanged; otherwise each offending byte
  // becomes \x and two lowercase hex digits. Some literals are split because a hex escape would
  // swallow the digits of "31m" that follow it. The last input gives its length, since a plain C
  // string would end at the zero byte.
  const std::pair<std::string, std::string> cases[] = {
      {"plain ~text-1.txt", "plain ~text-1.txt"},
      {"caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x93\x84", "caf\xc3\xa9 \xe2\x99\xaa \xf0\x9f\x93\x84"},
      {"\x1b[2J\r\n\t\x7f", "\\x1b[2J\\x0d\\x0a\\x09\\x7f"},
      {"\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},  // C1 CSI in UTF-8
      {"\x9b"
       "31m",
       "\\x9b31m"},                                  // C1 CSI as one byte
      {"\xc3", "\\xc3"},                             // cut short
      {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},           // overlong
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},           // surrogate
      {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cli::printable(in), out);
}

// A file for one stream of a test, read back whole.
class Capture {
 public:
  // The temporary file has no lasting name and disappears when it is closed, so tests leave
  // nothing behind.
  Capture() : file_(std::tmpfile()) {}
  ~Capture() { std::fclose(file_); }
  // The object owns the stream; a copy would close it a second time.
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;
  std::FILE* file() const { return file_; }
  int fd() const { return fileno(file_); }
  // Flushing first moves text still in the stdio buffer into the file, where pread can see it.
  // pread takes its own offset, so reading never moves the position at which a writer sharing the
  // descriptor continues. The loop ends at end of file or on a read error.
  std::string text() const {
    std::fflush(file_);
    std::string out;
    char buffer[4096];
    for (ssize_t n, at = 0; (n = pread(fd(), buffer, sizeof buffer, at)) > 0; at += n)
      out.append(buffer, static_cast<std::size_t>(n));
    return out;
  }

 private:
  std::FILE* file_;
};

// Each line of the second field is one usage form: help prints them all, a mistake quotes only the
// first.
const cli::ProgramText kKit{"kit", "check FILE...\nbuild FILE -o PROGRAM", "Checks.\n"};

TEST(CommandLine, AnswersHelpVersionAndMistakes) {
  {
    Capture out, err;
    EXPECT_EQ(cli::answer_command_line(parse({"--help"}), kKit, out.file(), err.file()), 0);
    EXPECT_EQ(out.text(),
              "Usage: kit check FILE...\n  or:  kit build FILE -o PROGRAM\n\nChecks.\n");
    EXPECT_EQ(err.text(), "");
  }
  {
    Capture out, err;
    EXPECT_EQ(cli::answer_command_line(parse({"--version"}), kKit, out.file(), err.file()), 0);
    EXPECT_EQ(out.text(), "kit (" + std::string(generated::kProduct) + ") " +
                              std::string(generated::kVersion) + "\n");
  }
  {
    Capture out, err;
    EXPECT_EQ(cli::answer_command_line(parse({"-x"}), kKit, out.file(), err.file()), 2);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(err.text(), "kit: unknown option '-x' (usage: kit check FILE...)\n");
  }
  Capture out, err;
  // -1 means there was nothing to answer and nothing was printed, so the caller should carry on
  // with its work; 0 and 2 are exit statuses.
  EXPECT_EQ(cli::answer_command_line(parse({"build"}), kKit, out.file(), err.file()), -1);
  EXPECT_EQ(out.text() + err.text(), "");
}

TEST(CommandLine, AFailedWriteOfTheHelpIsAnError) {
  // Every write to this device fails for lack of space. The short help text fits in the stdio
  // buffer, so the error shows only once the stream is flushed.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  Capture err;
  EXPECT_EQ(cli::answer_command_line(parse({"--help"}), kKit, full, err.file()), 1);
  std::fclose(full);
  EXPECT_EQ(err.text(), "kit: write error: No space left on device\n");
}

TEST(Version, TheCreditRowNamesTheProjectVersion) {
  const std::string credit(viewer::kCreditText.begin(), viewer::kCreditText.end());
  // The trailing space makes the match end at the version: a short version 1.2 would not be found
  // in a row that says 1.20.
  const std::string name =
      std::string(generated::kProduct) + " " + std::string(generated::kShortVersion) + " ";
  EXPECT_NE(credit.find(name), std::string::npos) << credit;
  EXPECT_TRUE(generated::kVersion.starts_with(generated::kShortVersion));
}

struct Outcome {
  int status = -1;  // exit status, or -1 when it did not end by itself in time
  std::string out, err;
};

// Runs a program with the given standard input and output (a file descriptor, or -1 for a
// capture) and standard error captured; a program still running after 10 s is killed.
Outcome run_program(const char* path, std::vector<const char*> args, int in_fd, int out_fd = -1) {
  // Files rather than pipes: a child can write any amount without blocking, and nobody has to read
  // while it runs.
  Capture out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_fd, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_fd >= 0 ? out_fd : out.fd(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err.fd(), STDERR_FILENO);
  // By convention the first argument is the program itself, and the null pointer ends the array.
  // args is a copy, so the caller's list is untouched.
  args.insert(args.begin(), path);
  args.push_back(nullptr);
  pid_t pid = 0;
  const int failed =
      posix_spawn(&pid, path, &actions, nullptr, const_cast<char* const*>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  Outcome run;
  if (failed != 0) {
    ADD_FAILURE() << "cannot start " << path;
    return run;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // With WNOHANG the call returns 0 as long as the child is still running.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child so that no zombie remains; the returned status stays -1.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << path << " did not end";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Death by a signal is reported the way shells do: SIGKILL, number 9, gives 137.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.out = out.text();
  run.err = err.text();
  return run;
}

class ProgramCommandLine : public ::testing::TestWithParam<const char*> {
 protected:
  // Keeps what follows the last slash: "/a/b/catalog" has it at index 4, so the name starts at 5.
  // Without a slash, npos + 1 wraps to 0 and the whole string is kept.
  static std::string name() {
    return std::string(GetParam()).substr(std::string(GetParam()).rfind('/') + 1);
  }
};

TEST_P(ProgramCommandLine, HelpAndVersionOffATerminal) {
  const int null = open("/dev/null", O_RDONLY);
  const Outcome help = run_program(GetParam(), {"--help"}, null);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: " + name() + " [--color=WHEN] [--help | --version]\n"))
      << help.out;
  // Only the presence of these pieces is checked, not their order or the text around them.
  const std::vector<std::string> words = {"Esc",
                                          "F1 ... F10",
                                          "TERM",
                                          "COLORTERM",
                                          "NO_COLOR",
                                          "LPT1, LPT2, LPT3",
                                          "\nSee the manual page " + name() + "(1).\n"};
  for (const auto& word : words) EXPECT_NE(help.out.find(word), std::string::npos) << word;
  EXPECT_EQ(help.err, "");

  const Outcome version = run_program(GetParam(), {"--version"}, null);
  close(null);
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, name() + " (" + std::string(generated::kProduct) + ") " +
                             std::string(generated::kVersion) + "\n");
  EXPECT_EQ(version.err, "");
}

TEST_P(ProgramCommandLine, AnythingElseIsOneUsageLineWithStatus2) {
  const std::string usage = " (usage: " + name() + " [--color=WHEN] [--help | --version])\n";
  const std::pair<const char*, std::string> cases[] = {
      {"--bogus", "unknown option '--bogus'"},
      {"notes.txt", "unexpected argument 'notes.txt'"},
      {"-", "unexpected argument '-'"},
      {"\x1b[2J", "unexpected argument '\\x1b[2J'"},
  };
  const int null = open("/dev/null", O_RDONLY);
  for (const auto& [arg, problem] : cases) {
    const Outcome run = run_program(GetParam(), {arg}, null);
    EXPECT_EQ(run.status, 2) << arg;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, name() + ": " + problem + usage);
  }
  close(null);
}

// On a terminal a wrong argument must not start the viewer: the terminal gets no byte and
// keeps its modes.
TEST_P(ProgramCommandLine, AWrongArgumentOnATerminalLeavesTheTerminalAlone) {
  int master = -1, slave = -1;
  // 25 rows by 80 columns.
  winsize ws{25, 80, 0, 0};
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
  termios before{};
  tcgetattr(slave, &before);
  // The slave side serves as input and output, while standard error goes to a capture, so the
  // usage line does not count as output to the terminal.
  const Outcome run = run_program(GetParam(), {"--colour"}, slave, slave);
  EXPECT_EQ(run.status, 2);
  EXPECT_EQ(run.err, name() + ": unknown option '--colour' (usage: " + name() +
                         " [--color=WHEN] [--help | --version])\n");
  termios after{};
  tcgetattr(slave, &after);
  // The local flags include echo and line-by-line input, which a full-screen program normally
  // switches off.
  EXPECT_EQ(after.c_lflag, before.c_lflag);
  // Whatever the program wrote to the slave becomes readable on the master. It has already ended,
  // so a zero timeout is enough. The slave must still be open here, as a hang-up would also make
  // poll return nonzero.
  pollfd p{master, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0) << "the program wrote to the terminal";

  const Outcome help = run_program(GetParam(), {"--help"}, slave, -1);
  EXPECT_EQ(help.status, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: ")) << help.out;
  close(slave);
  close(master);
}

// The names follow the order of the values: index 0 is the catalog path. They are spelled out
// because test names may not contain the slashes of a path.
INSTANTIATE_TEST_SUITE_P(Programs, ProgramCommandLine,
                         ::testing::Values(CATALOG_PATH, PURCHASE_PATH), [](const auto& info) {
                           return std::string(info.index == 0 ? "catalog" : "purchase");
                         });

}  // namespace
