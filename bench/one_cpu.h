// The benchmark's processes on one CPU: the harness, libvterm and every program it starts.
#pragma once

#include <optional>
#include <string>

namespace bench {

// Binds this process, and so every child it starts from now on, to the CPU it runs on, and
// returns that CPU's number (nothing where the system refuses). On one CPU a key's cost does
// not depend on which core the kernel wakes the program on, nor on that core coming back
// from idle: spread over cores, a fresh run of the same program moved by more than half.
std::optional<int> run_on_one_cpu();

// How the report names where the processes ran.
std::string cpu_note(std::optional<int> cpu);

}  // namespace bench
