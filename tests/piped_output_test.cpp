// The programs with standard output on a pipe or a file: the document as text or ANSI colours,
// --color, and how a write that fails ends.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "document/image.h"
#include "programs/images.h"
#include "publish/publish.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

// Where the program's standard output goes.
enum class Output {
  kPipe,        // a pipe read to its end
  kReaderGone,  // a pipe whose reading end is closed before the program starts
  kDevFull,     // /dev/full: every write fails with ENOSPC
};

std::string read_all(int fd) {
  std::string text;
  char chunk[65536];
  ssize_t n;
  while ((n = ::read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
  return text;
}

// Runs the program with standard input from /dev/null, the output as asked, standard error
// captured, and only PATH and LC_ALL=locale in its environment.
Outcome run(const std::string& path, std::vector<std::string> args, const std::string& locale,
            Output output = Output::kPipe) {
  int out[2], err[2];
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(err, O_CLOEXEC), 0);
  const int null_in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  if (output == Output::kReaderGone) ::close(out[0]);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, null_in, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, output == Output::kDevFull ? full : out[1],
                                   STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  args.insert(args.begin(), path);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string path_variable =
      std::string("PATH=") + (std::getenv("PATH") ? std::getenv("PATH") : "");
  std::string locale_variable = "LC_ALL=" + locale;
  char* envp[] = {path_variable.data(), locale_variable.data(), nullptr};
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp);
  posix_spawn_file_actions_destroy(&actions);
  for (const int fd : {out[1], err[1], null_in, full}) ::close(fd);
  Outcome result;
  if (output != Output::kReaderGone) result.out = read_all(out[0]);
  result.err = read_all(err[0]);
  if (output != Output::kReaderGone) ::close(out[0]);
  ::close(err[0]);
  if (failed != 0) {
    ADD_FAILURE() << "cannot start " << path;
    return result;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

struct Program {
  std::string name;
  std::string path;
  std::span<const std::uint8_t> image;
};

const Program kPrograms[] = {
    {"catalog", CATALOG_PATH, programs::catalog_image()},
    {"purchase", PURCHASE_PATH, programs::purchase_image()},
};

std::size_t lines_of(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

bool has_control_byte_but_lf(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return (b < 0x20 && b != '\n') || b == 0x7F;
  });
}

TEST(PipedOutput, IsTheDocumentAsTextOneLinePerDocumentLine) {
  for (const Program& p : kPrograms) {
    SCOPED_TRACE(p.name);
    const document::Image image(p.image);
    const Outcome piped = run(p.path, {}, "C.UTF-8");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_EQ(lines_of(piped.out), static_cast<std::size_t>(image.line_count()));
    EXPECT_FALSE(has_control_byte_but_lf(piped.out)) << "a raw byte or a colour in plain text";
    EXPECT_TRUE(piped.out == publish::as_text(image, true));
  }
}

// Outside a UTF-8 locale the glyphs are their ASCII look-alikes: nothing above 0x7F.
TEST(PipedOutput, OutsideAUtf8LocaleIsAscii) {
  const document::Image image(programs::catalog_image());
  const Outcome piped = run(CATALOG_PATH, {}, "C");
  EXPECT_EQ(piped.status, 0);
  EXPECT_TRUE(std::all_of(piped.out.begin(), piped.out.end(),
                          [](char c) { return static_cast<unsigned char>(c) < 0x80; }));
  EXPECT_EQ(lines_of(piped.out), static_cast<std::size_t>(image.line_count()));
  EXPECT_TRUE(piped.out == publish::as_text(image, false));
}

TEST(PipedOutput, ColourOnlyWhenAlwaysIsAskedFor) {
  const document::Image image(programs::catalog_image());
  const std::string plain = publish::as_text(image, true);
  const std::string coloured = publish::as_ansi(image, true);
  ASSERT_NE(coloured.find("\x1b["), std::string::npos) << "the catalogue has colours to show";
  const struct {
    std::vector<std::string> args;
    const std::string& expected;
  } cases[] = {
      {{"--color=always"}, coloured},
      {{"--color", "always"}, coloured},
      {{"--color=never"}, plain},
      {{"--color=auto"}, plain},
      {{}, plain},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front() + " " + c.args.back());
    const Outcome piped = run(CATALOG_PATH, c.args, "C.UTF-8");
    EXPECT_EQ(piped.status, 0);
    EXPECT_EQ(piped.err, "");
    EXPECT_TRUE(piped.out == c.expected);
  }
}

// The command line's usual ending for a mistake: one usage line, status 2, nothing written.
TEST(PipedOutput, AWrongColourIsOneUsageLine) {
  const std::vector<std::string> cases[] = {
      {"--color=sometimes"},
      {"--color="},
      {"--color"},
      {"--colour=always"},
      {"--color=always", "--color=never"},
  };
  for (const auto& args : cases) {
    SCOPED_TRACE(args.front());
    const Outcome piped = run(CATALOG_PATH, args, "C.UTF-8");
    EXPECT_EQ(piped.status, 2);
    EXPECT_EQ(piped.out, "");
    EXPECT_EQ(lines_of(piped.err), 1u) << piped.err;
    EXPECT_TRUE(piped.err.starts_with("catalog: ")) << piped.err;
    EXPECT_NE(piped.err.find("(usage: catalog [--color=WHEN]"), std::string::npos) << piped.err;
  }
}

// A reader that stops reading (`catalog | head`) is no fault: a quiet end. Any other failed
// write is one line and status 1, never a success.
TEST(PipedOutput, AFailedWriteIsOneLineButAReaderGoneIsQuiet) {
  const Outcome full = run(CATALOG_PATH, {}, "C.UTF-8", Output::kDevFull);
  EXPECT_EQ(full.status, 1);
  EXPECT_EQ(full.err, "catalog: cannot write the document: No space left on device\n");

  const Outcome gone = run(CATALOG_PATH, {}, "C.UTF-8", Output::kReaderGone);
  EXPECT_EQ(gone.status, 0);
  EXPECT_EQ(gone.err, "");
}

// A program pagekit builds is a viewer like the others, off a terminal too.
TEST(PipedOutput, AProgramBuiltByPagekitWritesItsDocument) {
  const fs::path dir = fs::path(testing::TempDir()) / ("piped-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "notes.txt") << "~1ENotes ~#1\n  second line  \nthird ~~ line\n";
  const Outcome built =
      run(PAGEKIT_PATH, {"build", (dir / "notes.txt").string(), "-o", (dir / "notes").string()},
          "C.UTF-8");
  ASSERT_EQ(built.status, 0) << built.err;
  const Outcome piped = run((dir / "notes").string(), {}, "C.UTF-8");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, "Notes\n  second line\nthird ~ line\n");
  const Outcome coloured = run((dir / "notes").string(), {"--color=always"}, "C.UTF-8");
  EXPECT_NE(coloured.out.find("\x1b["), std::string::npos) << coloured.out;
  fs::remove_all(dir);
}

}  // namespace
