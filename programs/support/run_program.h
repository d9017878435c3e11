// The main of both programs: the viewer engine bound to one document image on the terminal.
#pragma once

#include <cstdint>
#include <span>

namespace programs {

// Runs the viewer over the image on the terminal of standard input and output until
// Quit or a hang-up; returns the process's exit status. Not a terminal: a message on
// standard error and status 1.
int run_program(std::span<const std::uint8_t> image);

}  // namespace programs
