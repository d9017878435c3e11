// A print job on its way to the system's spooler (lp, else lpr): started, fed through a pipe,
// reaped.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace devices {

// The spooler's command line for a job titled `title` (no title when empty) to `queue`
// (the default destination when empty), for lp or for lpr.
std::vector<std::string> spooler_arguments(std::string_view program, const std::string& title,
                                           const std::string& queue);

// The spooler runs directly (no shell), found on PATH by posix_spawnp, in a session of
// its own so that it has no terminal to read or prompt on; its standard input is the
// job's text and its output goes to /dev/null. The viewer never waits for it and never
// kills it: the pipe is made large enough to take the whole text at once where the system
// allows, and a thread of its own feeds any rest at the spooler's pace and reaps it.
class SpoolJob {
 public:
  // Starts lp, else lpr; nothing when neither can be started.
  static std::optional<SpoolJob> start(const std::string& title, const std::string& queue);

  SpoolJob(SpoolJob&& other) noexcept;
  SpoolJob& operator=(SpoolJob&&) = delete;
  SpoolJob(const SpoolJob&) = delete;
  SpoolJob& operator=(const SpoolJob&) = delete;
  // A job never submitted ends with empty input, on which the spoolers queue nothing.
  ~SpoolJob();

  // Adds text in code page 437; the spooler gets it as UTF-8.
  void add(std::span<const std::uint8_t> text);
  // Hands the whole text over and returns at once; the job is then the spooler's.
  void submit();

 private:
  SpoolJob(pid_t pid, int pipe_fd) : pid_(pid), pipe_fd_(pipe_fd) {}
  void hand_over(std::string text);

  pid_t pid_;
  int pipe_fd_;  // the write end of the spooler's standard input; -1 once handed over
  std::string text_;
};

}  // namespace devices
