// The author's kit's command line: new, check, view, build and export, with the usage it answers
// to.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kit {

// What the verbs need from the program around them.
struct KitTools {
  std::span<const std::uint8_t> viewer_stub;  // the program `build` appends an image to
  std::function<int(std::span<const std::uint8_t> image)> view;  // runs the viewer now
  std::string guide;  // where the author's guide is installed, for --help
  // Runs the viewer over the image of FILE and reloads it whenever FILE changes.
  std::function<int(const std::string& file, std::vector<std::uint8_t> image)> view_watched;
};

// Runs pagekit with its arguments (without the program's name) by the command-line
// conventions of every program here; returns the exit status: 0 done, 1 a document with
// errors or a file that failed, 2 a usage error.
int run_pagekit(std::span<const char* const> args, std::FILE* out, std::FILE* err,
                const KitTools& tools);

}  // namespace kit
