// The pagekit program: the author's kit bound to the viewer stub it carries and to the
// terminal viewer for previews.
#include "kit/pagekit.h"

#include <cstdio>
#include <filesystem>
#include <span>
#include <system_error>

#include "kit/viewer_stub.h"
#include "programs/support/run_program.h"
#include "programs/watched_view.h"

namespace {

// The guide where an installation puts it: share/doc/... beside the bin/ that holds pagekit.
// Run from a build tree, where nothing is installed, the guide is the source's.
std::string guide_path() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const auto guide =
        (exe.parent_path().parent_path() / PAGEKIT_GUIDE_DIR / "authoring.md").lexically_normal();
    if (std::filesystem::is_regular_file(guide, error)) return guide.string();
  }
  return "docs/authoring.md in the source; installed, PREFIX/" PAGEKIT_GUIDE_DIR "/authoring.md";
}

}  // namespace

int main(int argc, char** argv) {
  const kit::KitTools tools{kit::viewer_stub(),
                            [](std::span<const std::uint8_t> image) {
                              // The preview answers to pagekit's name and takes no options.
                              const char* const viewer_argv[] = {"pagekit"};
                              return programs::run_program(1, viewer_argv, {"the document", image});
                            },
                            guide_path(), programs::run_watched_view};
  const auto args = std::span<const char* const>(argv, static_cast<std::size_t>(argc));
  return kit::run_pagekit(args.subspan(argc > 0 ? 1 : 0), stdout, stderr, tools);
}
