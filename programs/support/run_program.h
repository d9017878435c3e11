// The main of both programs: the viewer engine bound to one document image on the terminal.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace programs {

// What the viewer's --help says of the document it carries, such as "the product catalogue".
struct ViewerProgram {
  std::string_view document;
  std::span<const std::uint8_t> image;
  std::string_view manual = {};  // the manual page --help points to, such as "catalog(1)"; none
};

// Answers --help and --version, takes --color=WHEN, refuses any other argument (status 2).
// With standard output not a terminal it writes the document as text (with colours for
// --color=always) and ends; otherwise it runs the viewer over the image on the terminal until
// Quit or a hang-up. Returns the process's exit status. No terminal to read keys from: a
// message on standard error, status 1.
int run_program(int argc, const char* const* argv, const ViewerProgram& program);

}  // namespace programs
