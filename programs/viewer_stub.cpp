// The viewer stub of programs built by pagekit: it finds the document image appended to
// its own executable and runs the viewer over it.
#include <cerrno>
#include <cstdio>
#include <string>

#include "kit/appended_image.h"
#include "cli/command_line.h"
#include "programs/support/run_program.h"

int main(int argc, char** argv) {
  const std::string name = cli::printable(program_invocation_short_name);
  std::string error;
  const auto tail = kit::read_file_tail("/proc/self/exe", error);
  if (!error.empty()) {
    std::fprintf(stderr, "%s: cannot read its own program file: %s\n", name.c_str(), error.c_str());
    return 1;
  }
  const auto found = kit::load_appended_image(tail);
  if (!found.problem.empty()) {
    std::fprintf(stderr, "%s: %s; build it again with pagekit build\n", name.c_str(),
                 found.problem.c_str());
    return 1;
  }
  return programs::run_program(argc, argv, {"the document", found.image});
}
