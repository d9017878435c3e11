// The pagekit program: the author's kit bound to the viewer stub it carries and to the
// terminal viewer for previews.
#include "kit/pagekit.h"

#include <cstdio>
#include <span>

#include "kit/viewer_stub.h"
#include "programs/support/run_program.h"

int main(int argc, char** argv) {
  const kit::KitTools tools{kit::viewer_stub(), [](std::span<const std::uint8_t> image) {
                              // The preview answers to pagekit's name and takes no options.
                              const char* const viewer_argv[] = {"pagekit"};
                              return programs::run_program(1, viewer_argv, {"the document", image});
                            }};
  const auto args = std::span<const char* const>(argv, static_cast<std::size_t>(argc));
  return kit::run_pagekit(args.subspan(argc > 0 ? 1 : 0), stdout, stderr, tools);
}
