// The benchmark's processes on one CPU, the one the benchmark starts on.
#include "bench/one_cpu.h"

#include <sched.h>

namespace bench {

std::optional<int> run_on_one_cpu() {
  const int cpu = sched_getcpu();
  if (cpu < 0) return std::nullopt;
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) return std::nullopt;
  return cpu;
}

std::string cpu_note(std::optional<int> cpu) {
  return cpu ? "every process on CPU " + std::to_string(*cpu) : "processes on any CPU";
}

}  // namespace bench
