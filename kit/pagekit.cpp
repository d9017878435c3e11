// The pagekit verbs: reading the files, printing findings and summaries, and the usage.
#include "kit/pagekit.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kit/appended_image.h"
#include "kit/check.h"
#include "kit/program_file.h"
#include "programs/support/command_line.h"

namespace kit {
namespace {

constexpr std::string_view kHelp =
    R"(Checks, shows and builds documents for the viewer: UTF-8 texts in its markup of
colour codes, label markers and escaped tildes (see docs/authoring.md).

Verbs:
  check FILE...   report errors and warnings as FILE:LINE:COLUMN: on standard
                  error and a summary of each file on standard output; status 1
                  when any file has an error
  view FILE       show the document in the viewer now, with all its keys; a
                  document with errors is refused with the check's messages
  build FILE -o PROGRAM
                  write PROGRAM, one executable that shows the document and
                  needs nothing else; a document with errors builds nothing
A FILE of "-" is standard input.

Options:
  -o PROGRAM      the program build writes
  --help          show this help and exit
  --version       show the version and exit

See the manual page pagekit(1).
)";

// --help shows each form on a line; a usage error names all of them on its one line.
constexpr programs::ProgramText kHelpText{
    "pagekit", "check FILE...\nview FILE\nbuild FILE -o PROGRAM\n--help | --version", kHelp};
constexpr programs::ProgramText kErrorText{
    "pagekit", "check FILE... | view FILE | build FILE -o PROGRAM", kHelp};
constexpr programs::OptionRule kOptions[] = {{"-o", true}};

// No document larger than this fits an image (65535 bytes, each character at most three bytes
// of UTF-8 that code page 437 holds), so reading stops there rather than filling memory from
// a device that never ends.
constexpr std::size_t kMaxFileBytes = 1 << 20;

// The file's bytes, or nothing with the system's reason printed as an error.
std::optional<std::string> read_document(std::string_view file, std::FILE* err) {
  const bool standard_input = file == "-";
  const int fd =
      standard_input ? STDIN_FILENO : open(std::string(file).c_str(), O_RDONLY | O_CLOEXEC);
  std::string text;
  int error = fd < 0 ? errno : 0;
  for (char buffer[65536]; error == 0;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = errno;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > kMaxFileBytes) break;
  }
  if (fd >= 0 && !standard_input) close(fd);
  if (error != 0) {
    std::fprintf(err, "%s: error: cannot read: %s\n", programs::printable(file).c_str(),
                 std::strerror(error));
    return std::nullopt;
  }
  if (text.size() > kMaxFileBytes) {
    std::fprintf(err,
                 "%s: error: the file is over %zu bytes; no document that large fits the image\n",
                 programs::printable(file).c_str(), kMaxFileBytes);
    return std::nullopt;
  }
  return text;
}

void print_findings(std::string_view file, const document::BuiltDocument& built, std::FILE* err) {
  const std::string name = programs::printable(file);
  for (const auto& f : built.findings) std::fprintf(err, "%s\n", finding_line(name, f).c_str());
}

int run_check(std::span<const std::string> files, std::FILE* out, std::FILE* err) {
  if (files.empty()) return programs::usage_error(kErrorText, "check needs a FILE", err);
  int status = 0;
  for (const auto& file : files) {
    const auto text = read_document(file, err);
    if (!text) {
      status = 1;
      continue;
    }
    const auto built = check(*text);
    print_findings(file, built, err);
    std::fprintf(out, "%s\n", summary_line(programs::printable(file), built.figures).c_str());
    if (built.has_errors()) status = 1;
  }
  return status;
}

// The image of a document without errors; its findings printed when `all_findings` or when
// it has errors.
std::optional<std::vector<std::uint8_t>> checked_image(std::string_view file, bool all_findings,
                                                       std::FILE* err) {
  const auto text = read_document(file, err);
  if (!text) return std::nullopt;
  auto built = check(*text);
  if (all_findings || built.has_errors()) print_findings(file, built, err);
  if (built.has_errors()) return std::nullopt;
  return std::move(built.image);
}

int run_view(std::span<const std::string> files, std::FILE* err, const KitTools& tools) {
  if (files.size() != 1) return programs::usage_error(kErrorText, "view needs one FILE", err);
  // The viewer paints over the whole terminal, so only errors are worth printing first.
  const auto image = checked_image(files[0], false, err);
  if (!image) return 1;
  return tools.view(*image);
}

int run_build(std::span<const std::string> files, const std::string& program, std::FILE* err,
              const KitTools& tools) {
  if (files.size() != 1) return programs::usage_error(kErrorText, "build needs one FILE", err);
  if (program.empty()) return programs::usage_error(kErrorText, "build needs -o PROGRAM", err);
  std::error_code ignored;
  if (files[0] != "-" && std::filesystem::equivalent(files[0], program, ignored)) {
    // Writing the program over its own source would lose the author's text.
    std::fprintf(err, "%s: error: the program would overwrite its own document\n",
                 programs::printable(program).c_str());
    return 1;
  }
  const auto image = checked_image(files[0], true, err);
  if (!image) return 1;  // nothing is written: a document with errors builds nothing
  const auto bytes = append_image(tools.viewer_stub, *image);
  if (const auto problem = write_program(program, bytes); !problem.empty()) {
    std::fprintf(err, "%s: error: cannot write: %s\n", programs::printable(program).c_str(),
                 problem.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int run_pagekit(std::span<const char* const> args, std::FILE* out, std::FILE* err,
                const KitTools& tools) {
  const auto line = programs::parse_command_line(args, kOptions);
  // A mistake the parser found names every form, as the verbs' own mistakes do.
  const auto& text = line.ask == programs::CommandLine::Ask::kUsageError ? kErrorText : kHelpText;
  if (const int status = programs::answer_command_line(line, text, out, err); status >= 0)
    return status;
  if (line.operands.empty()) {
    return programs::usage_error(kErrorText, "a verb is needed: check, view or build", err);
  }
  const std::string& verb = line.operands.front();
  const std::span<const std::string> files = std::span(line.operands).subspan(1);
  const auto output = line.values.find("-o");
  if (output != line.values.end() && verb != "build") {
    return programs::usage_error(kErrorText, "option '-o' is for build only", err);
  }
  int status = 0;
  if (verb == "check") {
    status = run_check(files, out, err);
  } else if (verb == "view") {
    status = run_view(files, err, tools);
  } else if (verb == "build") {
    status = run_build(files, output == line.values.end() ? "" : output->second, err, tools);
  } else {
    return programs::usage_error(kErrorText, "unknown verb '" + programs::printable(verb) + "'",
                                 err);
  }
  // A summary lost to a full disk or a closed pipe is a failure, never a silent success.
  errno = 0;
  if (std::fflush(out) != 0 || std::ferror(out) != 0) {
    std::fprintf(err, "pagekit: write error%s%s\n", errno != 0 ? ": " : "",
                 errno != 0 ? std::strerror(errno) : "");
    return 1;
  }
  return status;
}

}  // namespace kit
