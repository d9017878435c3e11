// Tests of the file and device service against real files, FIFOs, terminals and spoolers.
#include "devices/device_file_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using devices::DeviceFileService;
using Clock = std::chrono::steady_clock;

std::span<const std::uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::string& contents) {
  std::ofstream(path, std::ios::binary) << contents;
}

// Every byte value, with the CR LF, tildes and "$" the document text holds.
std::string all_bytes() {
  std::string s = "~07\r\n~#1~~$\r\n";
  for (int b = 0; b < 256; ++b) s.push_back(static_cast<char>(b));
  return s;
}

std::string big_text(std::size_t size) {
  std::string s(size, '\0');
  for (std::size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + i % 23);
  return s;
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// Polls `done` every few milliseconds for up to `limit`; whether it came true.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const Clock::time_point deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A child of ours leaves /proc only once it has been reaped: a zombie keeps its entry.
bool reaped(pid_t pid) { return !fs::exists("/proc/" + std::to_string(pid)); }

// A keyboard stand-in: the test writes bytes into a pipe; an ESC byte is Esc, and every
// byte taken in is remembered in order.
class PipeCancel : public devices::WriteCancel {
 public:
  PipeCancel() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) == 0) {
      read_end_ = ends[0];
      write_end_ = ends[1];
    }
  }
  ~PipeCancel() override {
    ::close(read_end_);
    ::close(write_end_);
  }
  PipeCancel(const PipeCancel&) = delete;
  PipeCancel& operator=(const PipeCancel&) = delete;

  void press(char byte) { ASSERT_EQ(::write(write_end_, &byte, 1), 1); }
  int wait_fd() const override { return read_end_; }
  bool escape_pressed() override {
    char byte;
    bool escape = false;
    while (::read(read_end_, &byte, 1) == 1) {
      taken += byte;
      ++keys_taken;
      escape = escape || byte == '\x1b';
    }
    return escape;
  }
  std::string taken;                // the write's thread only
  std::atomic<int> keys_taken = 0;  // the same count, for another thread to watch

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};

// Runs each test in a fresh folder of its own as the current folder, with a second
// folder beside it for stand-in programs; PATH and the old folder come back after.
class DeviceFileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    for (const char* name : {"PATH"}) {
      const char* value = std::getenv(name);
      saved_env_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }
    std::string pattern = (fs::temp_directory_path() / "files-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "work");
    fs::create_directory(root_ / "bin");
    fs::create_directory(root_ / "ports");
    ASSERT_EQ(mkfifo((root_ / "gate").c_str(), 0666), 0);
    fs::current_path(root_ / "work");
    files_.emplace(with_ports({}));
  }
  void TearDown() override {
    files_.reset();
    fs::current_path(old_cwd_);
    for (const auto& [name, value] : saved_env_) {
      if (value) {
        setenv(name.c_str(), value->c_str(), 1);
      } else {
        unsetenv(name.c_str());
      }
    }
    fs::permissions(root_ / "work", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
  }

  // The options with the printer ports in a folder of the test's own, empty unless the
  // test puts FIFOs there, so no printer of the machine is ever reached.
  devices::ServiceOptions with_ports(devices::ServiceOptions options) const {
    options.port_directory = root_ / "ports";
    return options;
  }

  // Names in the current folder.
  static std::set<std::string> folder() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(".")) {
      names.insert(entry.path().filename().string());
    }
    return names;
  }

  // A stand-in spooler: a script called `name` in the bin folder, which alone is PATH.
  // It notes its pid in ../spooler.pid first.
  void spooler(const std::string& name, const std::string& body) {
    const fs::path script = root_ / "bin" / name;
    write_file(script, "#!/bin/sh\nPATH=/usr/bin:/bin\necho $$ > ../spooler.pid\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (root_ / "bin").c_str(), 1);
  }

  void print(const std::string& name, const std::string& text) {
    const auto handle = files_->create(name);
    ASSERT_TRUE(handle) << name;
    files_->write(*handle, bytes_of(text));
    files_->close(*handle);
  }

  // A stand-in spooler that starts with `read go < ../gate` waits there until this runs.
  void open_gate() {
    int fd = -1;
    // Write-only without blocking fails (ENXIO) until the spooler has the gate open.
    EXPECT_TRUE(eventually(
        [&] { return (fd = ::open((root_ / "gate").c_str(), O_WRONLY | O_NONBLOCK)) >= 0; },
        kSpoolerLimit))
        << "the stand-in spooler never reached its gate";
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, "go\n", 3), 3);
      ::close(fd);
    }
  }

  // The stand-in's pid, once it has noted it.
  pid_t spooler_pid() {
    const fs::path file = root_ / "spooler.pid";
    EXPECT_TRUE(eventually([&] { return read_file(file).ends_with("\n"); }, kSpoolerLimit))
        << "the stand-in spooler did not start";
    const std::string pid = read_file(file);
    return pid.empty() ? -1 : std::stoi(pid);
  }

  // How long a stand-in spooler may take to do its job under a loaded machine.
  static constexpr std::chrono::milliseconds kSpoolerLimit{10000};

  fs::path root_;
  std::optional<DeviceFileService> files_;  // with_ports({})

 private:
  fs::path old_cwd_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

TEST_F(DeviceFileServiceTest, CreateWritesExactlyTheBytesGiven) {
  const auto handle = files_->create("out.txt");
  ASSERT_TRUE(handle);
  files_->write(*handle, bytes_of(all_bytes()));
  files_->write(*handle, bytes_of("tail"));
  files_->close(*handle);
  EXPECT_EQ(read_file("out.txt"), all_bytes() + "tail");
}

TEST_F(DeviceFileServiceTest, CreateEmptiesAFileButOpenWritesOverItsStart) {
  write_file("created", "an older and longer text");
  write_file("opened", "an older and longer text");
  print("created", "NEW");

  const auto handle = files_->open("opened");
  ASSERT_TRUE(handle);
  files_->write(*handle, bytes_of("NEW"));
  files_->close(*handle);

  EXPECT_EQ(read_file("created"), "NEW");
  EXPECT_EQ(read_file("opened"), "NEWolder and longer text");
}

TEST_F(DeviceFileServiceTest, OpenNeverCreatesAFile) {
  EXPECT_FALSE(files_->open("absent.txt"));
  EXPECT_TRUE(folder().empty());
}

TEST_F(DeviceFileServiceTest, NamesThatCannotBeWrittenFailBothWays) {
  fs::create_directory("folder");
  const std::vector<std::string> names = {"", "missing/out.txt", "folder", ".", "/proc/viewer-out"};
  for (const std::string& name : names) {
    SCOPED_TRACE("name \"" + name + "\"");
    EXPECT_FALSE(files_->create(name));
    EXPECT_FALSE(files_->open(name));
  }
  EXPECT_EQ(folder(), std::set<std::string>{"folder"});
}

TEST_F(DeviceFileServiceTest, AReadOnlyFileIsLeftAlone) {
  constexpr auto kReadOnly = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  constexpr auto kOpenFolder = fs::perms::owner_all | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read |
                               fs::perms::others_exec;
  write_file("locked", "keep");
  fs::permissions("locked", kReadOnly);
  // Root may write any read-only file, so as root the calls are made by a child that
  // has given root up for the unprivileged "nobody".
  const bool as_root = geteuid() == 0;
  if (as_root) {
    fs::permissions(root_, kOpenFolder);
    fs::permissions(root_ / "work", kOpenFolder);
  }
  const pid_t child = as_root ? fork() : 0;
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (as_root && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    DeviceFileService files;
    const bool refused = !files.create("locked") && !files.open("locked");
    if (as_root) _exit(refused ? 0 : 1);
    EXPECT_TRUE(refused);
  } else {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: a call succeeded; 3: could not give root up";
  }
  EXPECT_EQ(read_file("locked"), "keep");
}

TEST_F(DeviceFileServiceTest, AFailingWriteEndsAndTheServiceGoesOn) {
  const Clock::time_point start = Clock::now();
  const auto full = files_->create("/dev/full");
  ASSERT_TRUE(full);
  files_->write(*full, bytes_of(big_text(100000)));
  files_->close(*full);
  EXPECT_LT(seconds_since(start), 1.0);
  print("after", "still works");
  EXPECT_EQ(read_file("after"), "still works");
}

TEST_F(DeviceFileServiceTest, AFifoWithoutAReaderFailsAtOnce) {
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(files_->create("pipe"));
  EXPECT_FALSE(files_->open("pipe"));
  EXPECT_LT(seconds_since(start), 1.0);
}

volatile sig_atomic_t alarms = 0;
void count_alarm(int) { alarms = alarms + 1; }

// A blocking FIFO write that a signal interrupts returns short or fails with EINTR;
// the service must carry on from where it stopped.
TEST_F(DeviceFileServiceTest, AFifoWithAReaderGetsEveryByteThroughInterruptedWrites) {
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
  // Opened before the drain starts: a FIFO that never had a writer reads as ended.
  const auto handle = files_->create("pipe");

  std::string received;
  std::thread drain([&] {
    sigset_t alarm_only;
    sigemptyset(&alarm_only);
    sigaddset(&alarm_only, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm_only, nullptr);  // the writer takes the signals
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(reader, chunk, sizeof chunk)) > 0) {
      received.append(chunk, static_cast<std::size_t>(n));
      std::this_thread::sleep_for(std::chrono::microseconds(20));
    }
  });

  struct sigaction on_alarm {};
  on_alarm.sa_handler = count_alarm;  // no SA_RESTART: writes come back early
  struct sigaction old_action {};
  sigaction(SIGALRM, &on_alarm, &old_action);
  const itimerval every_ms{{0, 1000}, {0, 1000}};
  setitimer(ITIMER_REAL, &every_ms, nullptr);

  const std::string text = big_text(4 << 20);
  if (handle) {
    files_->write(*handle, bytes_of(text));
    files_->close(*handle);
  }

  const itimerval off{};
  setitimer(ITIMER_REAL, &off, nullptr);
  signal(SIGALRM, SIG_IGN);  // drops an alarm still on its way before the old action returns
  sigaction(SIGALRM, &old_action, nullptr);
  drain.join();
  ::close(reader);

  ASSERT_TRUE(handle);
  EXPECT_GT(alarms, 0);
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text);
}

// SIGPIPE's default action would end the viewer; the failed write must only stop.
TEST_F(DeviceFileServiceTest, AFifoWhoseReaderLeftDoesNotEndTheProgram) {
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  const auto handle = files_->create("pipe");
  ::close(reader);
  ASSERT_TRUE(handle);
  files_->write(*handle, bytes_of("nobody reads this"));
  files_->close(*handle);

  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

// A FIFO whose reader takes nothing: the write waits, and must end by itself.
class StalledFifo {
 public:
  StalledFifo() {
    EXPECT_EQ(mkfifo("pipe", 0666), 0);
    reader_ = ::open("pipe", O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader_, 0);
  }
  ~StalledFifo() { ::close(reader_); }
  StalledFifo(const StalledFifo&) = delete;
  StalledFifo& operator=(const StalledFifo&) = delete;
  // What has reached the reader so far.
  std::size_t drain() {
    std::size_t total = 0;
    char chunk[4096];
    ssize_t n;
    while ((n = ::read(reader_, chunk, sizeof chunk)) > 0) total += static_cast<std::size_t>(n);
    return total;
  }

 private:
  int reader_ = -1;
};

TEST_F(DeviceFileServiceTest, AWriteThatGetsNoByteThroughIsGivenUpAtTheStallLimit) {
  using namespace std::chrono_literals;
  DeviceFileService files({.stall_limit = 300ms});
  StalledFifo fifo;
  const auto handle = files.create("pipe");
  ASSERT_TRUE(handle);
  const std::string text = big_text(1 << 20);  // far more than the pipe holds
  Clock::time_point start = Clock::now();
  files.write(*handle, bytes_of(text));
  const double took = seconds_since(start);
  EXPECT_GE(took, 0.29);
  EXPECT_LT(took, 3.0);
  // Given up means given up: the rest of the text is not tried again.
  start = Clock::now();
  files.write(*handle, bytes_of(text));
  EXPECT_LT(seconds_since(start), 0.2);
  files.close(*handle);
  const std::size_t arrived = fifo.drain();
  EXPECT_GT(arrived, 0u);
  EXPECT_LT(arrived, text.size());

  const auto after = files.create("after");
  ASSERT_TRUE(after);
  files.write(*after, bytes_of("still works"));
  files.close(*after);
  EXPECT_EQ(read_file("after"), "still works");
}

// The limit is on a wait without progress, not on the whole write: a reader that empties the
// pipe at gaps well inside the limit gets every byte of a write that lasts longer than the
// limit. The gaps are a fifth of the limit, so a loaded machine that wakes the reader late
// does not pass for a stalled device (with 10 ms gaps and a 200 ms limit it once did).
TEST_F(DeviceFileServiceTest, ASlowReaderThatKeepsTakingGetsEveryByte) {
  using namespace std::chrono_literals;
  constexpr auto kLimit = 1000ms;
  DeviceFileService files({.stall_limit = kLimit});
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  const int reader = ::open("pipe", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  ASSERT_EQ(fcntl(reader, F_SETFL, 0), 0);
  const auto handle = files.create("pipe");
  ASSERT_TRUE(handle);
  std::string received;
  std::thread drain([&] {
    std::string chunk(1 << 20, '\0');  // more than the pipe holds: each read empties it
    ssize_t n;
    do {
      std::this_thread::sleep_for(kLimit / 5);
      n = ::read(reader, chunk.data(), chunk.size());
      if (n > 0) received.append(chunk, 0, static_cast<std::size_t>(n));
    } while (n > 0);
  });
  const std::string text = big_text(448 << 10);  // about seven pipes' worth
  const Clock::time_point start = Clock::now();
  files.write(*handle, bytes_of(text));
  const double took = seconds_since(start);
  files.close(*handle);
  drain.join();
  ::close(reader);
  EXPECT_GT(took, std::chrono::duration<double>(kLimit).count())
      << "the write did not outlast the limit, so it shows nothing";
  EXPECT_EQ(received.size(), text.size());
  EXPECT_TRUE(received == text);
}

// Without a limit of its own, a write gives up after five seconds without a byte through:
// long enough for a printer to be switched on, short enough not to seem hung.
TEST_F(DeviceFileServiceTest, TheDefaultStallLimitIsFiveSeconds) {
  StalledFifo fifo;
  const auto handle = files_->create("pipe");
  ASSERT_TRUE(handle);
  const Clock::time_point start = Clock::now();
  files_->write(*handle, bytes_of(big_text(1 << 20)));
  const double took = seconds_since(start);
  files_->close(*handle);
  EXPECT_GE(took, 4.99);
  EXPECT_LT(took, 8.0);
}

// The user's keys follow the write's own steps: the x goes in at once, and the Esc only once
// the waiting write has taken the x and gone on waiting.
TEST_F(DeviceFileServiceTest, EscGivesUpAStalledWriteAndOtherKeysDoNot) {
  using namespace std::chrono_literals;
  PipeCancel keyboard;
  DeviceFileService files({.cancel = &keyboard, .stall_limit = 60s});
  StalledFifo fifo;
  const auto handle = files.create("pipe");
  ASSERT_TRUE(handle);
  std::atomic<bool> written = false;
  bool waiting_after_x = false;
  std::thread user([&] {
    keyboard.press('x');
    const bool x_taken = eventually([&] { return keyboard.keys_taken == 1; }, 10s);
    waiting_after_x = x_taken && !written;
    keyboard.press('\x1b');
  });
  const Clock::time_point start = Clock::now();
  files.write(*handle, bytes_of(big_text(1 << 20)));
  written = true;
  const double took = seconds_since(start);
  user.join();
  files.close(*handle);
  EXPECT_TRUE(waiting_after_x) << "the x ended the write";
  EXPECT_LT(took, 30.0) << "the Esc did not end the write";
  EXPECT_EQ(keyboard.taken, "x\x1b");
}

TEST_F(DeviceFileServiceTest, NulTakesEverythingAndLeavesNoFile) {
  for (const std::string name : {"NUL", "nul", "Nul:", "NUL  "}) {
    SCOPED_TRACE(name);
    print(name, "discarded");
    const auto opened = files_->open(name);
    ASSERT_TRUE(opened);
    files_->close(*opened);
  }
  EXPECT_TRUE(folder().empty());
}

TEST_F(DeviceFileServiceTest, APrinterWithNoPortAndNoSpoolerFailsAndMakesNoFile) {
  setenv("PATH", (root_ / "bin").c_str(), 1);  // an empty folder: no lp, no lpr
  DeviceFileService files(with_ports({.printer_queues = {"", "office-laser", ""}}));
  for (const std::string name : {"LPT1", "lpt1", "LpT2:", "LPT3", "PRN", "prn:", "LPT1  "}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(files.create(name));
    EXPECT_FALSE(files.open(name));
  }
  EXPECT_TRUE(folder().empty());
}

// The spooler reads Unicode text: every code page 437 character as its glyph in UTF-8,
// the line ends as stored. Nothing reaches it before close, and nothing it says reaches
// the viewer's terminal.
TEST_F(DeviceFileServiceTest, PrinterNamesReachTheSpoolerAsOneUtf8JobAtClose) {
  spooler("lp",
          "echo \"request id is $#\"; echo noise >&2; cat > spooled.part; mv spooled.part spooled");
  const std::string text = "~07 Caf\x82 \x01\r\n\xC9\xCD\xBB ~#1~~$ \xB0\xDB\r\n";
  const std::string expected = "~07 Caf\u00e9 \u263a\r\n\u2554\u2550\u2557 ~#1~~$ \u2591\u2588\r\n";

  std::fflush(nullptr);
  const int saved_out = dup(1);
  const int saved_err = dup(2);
  const int capture = ::open("../captured", O_WRONLY | O_CREAT | O_TRUNC, 0666);
  dup2(capture, 1);
  dup2(capture, 2);
  for (const std::string name :
       {"LPT1", "lpt1:", "LpT2", "LPT3:", "PRN", "pRn:", "LPT1 ", "prn: "}) {
    SCOPED_TRACE(name);
    fs::remove("spooled");
    const auto handle = files_->create(name);
    ASSERT_TRUE(handle);
    files_->write(*handle, bytes_of(text.substr(0, 9)));
    files_->write(*handle, bytes_of(text.substr(9)));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(fs::exists("spooled")) << "spooled before close";
    files_->close(*handle);
    ASSERT_TRUE(eventually([] { return fs::exists("spooled"); }, kSpoolerLimit));
    EXPECT_EQ(read_file("spooled"), expected);
  }
  dup2(saved_out, 1);
  dup2(saved_err, 2);
  for (const int fd : {saved_out, saved_err, capture}) ::close(fd);
  EXPECT_EQ(read_file(root_ / "captured"), "");
  EXPECT_EQ(folder(), (std::set<std::string>{"spooled"}));
}

// What a printer name makes of the spooler's command line: lp, else lpr; the queue from
// the option for that printer; the job titled with the program's name. The name goes
// to the spooler as one argument, never through a shell.
TEST_F(DeviceFileServiceTest, APrinterNamesItsQueueAndTitlesTheJob) {
  struct Case {
    const char* programs;  // stand-ins present: "lp", "lpr" or both
    const char* variable;  // the printer given `queue`, or none
    const char* queue;
    const char* name;
    const char* arguments;  // what the spooler got, one argument a line
  };
  const Case cases[] = {
      {"lp", nullptr, "", "LPT1", "lp\n-t\npurchase\n"},
      {"lp", "LPT2", "office-laser", "lpt2", "lp\n-t\npurchase\n-d\noffice-laser\n"},
      {"lp", "LPT2", "office-laser", "LPT1", "lp\n-t\npurchase\n"},
      {"lp", "LPT1", "front desk", "PRN:", "lp\n-t\npurchase\n-d\nfront desk\n"},
      {"lp", "LPT3", "x; touch injected", "LPT3 ", "lp\n-t\npurchase\n-d\nx; touch injected\n"},
      {"lp", "LPT1", "", "LPT1", "lp\n-t\npurchase\n"},
      {"lpr", "LPT2", "office-laser", "LPT2", "lpr\n-T\npurchase\n-P\noffice-laser\n"},
      {"lpr", nullptr, "", "PRN", "lpr\n-T\npurchase\n"},
      {"lp lpr", nullptr, "", "LPT1", "lp\n-t\npurchase\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.programs) + " " + (c.variable ? c.variable : "-") + "=" + c.queue +
                 " " + c.name);
    std::array<std::string, 3> queues;
    if (c.variable) queues.at(static_cast<std::size_t>(c.variable[3] - '1')) = c.queue;
    DeviceFileService files(with_ports({.job_title = "purchase", .printer_queues = queues}));
    for (const auto& entry : fs::directory_iterator(root_ / "bin")) fs::remove(entry.path());
    fs::remove("arguments");
    std::istringstream programs(c.programs);
    for (std::string program; programs >> program;) {
      spooler(program,
              "printf '%s\\n' \"$(basename \"$0\")\" \"$@\" > arguments.part; cat > /dev/null; "
              "mv arguments.part arguments");
    }
    const auto handle = files.create(c.name);
    ASSERT_TRUE(handle);
    files.write(*handle, bytes_of("text"));
    files.close(*handle);
    ASSERT_TRUE(eventually([] { return fs::exists("arguments"); }, kSpoolerLimit));
    EXPECT_EQ(read_file("arguments"), c.arguments);
  }
  EXPECT_FALSE(fs::exists("injected"));
}

// The spooler can neither read the viewer's terminal nor draw on it: it leads a session
// of its own (so it has no controlling terminal), reads the job from a pipe and writes to
// /dev/null, and holds no other descriptor of ours.
TEST_F(DeviceFileServiceTest, TheSpoolerHasThePipeAndNothingOfTheTerminal) {
  spooler("lp", "exec sleep 30");
  print("LPT1", "text");
  const pid_t pid = spooler_pid();
  const fs::path proc = "/proc/" + std::to_string(pid);
  ASSERT_TRUE(eventually([&] { return fs::read_symlink(proc / "exe").filename() == "sleep"; },
                         kSpoolerLimit));

  // /proc/PID/stat: "pid (name) state ppid pgrp session ..."
  const std::string stat = read_file(proc / "stat");
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string state;
  pid_t parent = 0, group = 0, session = 0;
  fields >> state >> parent >> group >> session;
  EXPECT_EQ(session, pid) << "not in a session of its own";
  EXPECT_EQ(group, pid);

  // The new program's dynamic loader opens and closes its libraries for a moment after the
  // exec: take a listing that reads whole and holds only three descriptors, or the last one.
  std::map<int, std::string> open;
  const auto listing = [&] {
    open.clear();
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(proc / "fd", error)) {
      const fs::path target = fs::read_symlink(entry.path(), error);
      if (error) return false;  // closed while it was listed
      open[std::stoi(entry.path().filename().string())] = target.string();
    }
    return !error && open.size() == 3;
  };
  eventually(listing, kSpoolerLimit);
  EXPECT_TRUE(open[0].starts_with("pipe:")) << open[0];
  EXPECT_EQ(open[1], "/dev/null");
  EXPECT_EQ(open[2], "/dev/null");
  EXPECT_EQ(open.size(), 3u) << "the spooler holds descriptors beyond its own three";
  ::kill(pid, SIGTERM);
  EXPECT_TRUE(eventually([&] { return reaped(pid); }, kSpoolerLimit)) << "a zombie is left";
}

TEST_F(DeviceFileServiceTest, NamesLikePrintersAreFiles) {
  setenv("PATH", (root_ / "bin").c_str(), 1);
  const std::vector<std::string> names = {"LPT4",  "LPT",     "LPT1::", "xLPT1",
                                          " LPT1", "PRN.txt", "NUL0"};
  for (const std::string& name : names) print(name, name);
  for (const std::string& name : names) EXPECT_EQ(read_file(name), name);
}

// Each printer's port, where it opens: lp0 for LPT1 (and PRN), lp1 for LPT2, lp2 for LPT3.
TEST_F(DeviceFileServiceTest, EachPrinterWritesToItsOwnPort) {
  setenv("PATH", (root_ / "bin").c_str(), 1);  // no spooler to fall back on
  std::array<int, 3> ports{};
  for (std::size_t n = 0; n < ports.size(); ++n) {
    const fs::path port = root_ / "ports" / ("lp" + std::to_string(n));
    ASSERT_EQ(mkfifo(port.c_str(), 0666), 0);
    ports[n] = ::open(port.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(ports[n], 0);
  }
  const struct {
    std::string name;
    std::size_t port;
  } cases[] = {{"LPT1", 0}, {"PRN", 0}, {"LPT2", 1}, {"lpt3:", 2}, {"LPT1\xff", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    print(c.name, "to " + c.name);
    for (std::size_t n = 0; n < ports.size(); ++n) {
      std::string got(64, '\0');
      const ssize_t length = ::read(ports[n], got.data(), got.size());
      got.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
      EXPECT_EQ(got, n == c.port ? "to " + c.name : "") << "lp" << n;
    }
  }
  for (const int fd : ports) ::close(fd);
  EXPECT_TRUE(folder().empty());
}

// The field holds code page 437; a file's name is what the user saw there, in the locale's
// encoding, so a glyph such as the triangle 0x1E never becomes a control byte of a path.
TEST_F(DeviceFileServiceTest, AFileNameIsTheFieldsGlyphsInTheLocalesEncoding) {
  using devices::NameEncoding;
  const struct {
    std::string field;
    NameEncoding encoding;
    std::string file;
  } cases[] = {
      {"ab\x1e"
       "c",
       NameEncoding::kUtf8, "ab\u25b2c"},
      {"\x1c\x1d\x1e\x1f\x7f", NameEncoding::kUtf8, "\u221f\u2194\u25b2\u25bc\u2302"},
      {"caf\x82\r\n\x01", NameEncoding::kUtf8, "caf\u00e9\u266a\u25d9\u263a"},
      {"ab\x1e"
       "c",
       NameEncoding::kAscii, "ab^c"},
      {"caf\x82\x1b\xff\xff", NameEncoding::kAscii, "cafe<"},  // 0xFF shows as a blank
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    DeviceFileService files(with_ports({.names = c.encoding}));
    const auto created = files.create(c.field);
    ASSERT_TRUE(created);
    files.write(*created, bytes_of("first text"));
    files.close(*created);
    const auto opened = files.open(c.field);  // the same file again
    ASSERT_TRUE(opened);
    files.write(*opened, bytes_of("FIRST"));
    files.close(*opened);
    EXPECT_EQ(folder(), std::set<std::string>{c.file});
    EXPECT_EQ(read_file(c.file), "FIRST text");
    fs::remove(c.file);
  }
}

TEST_F(DeviceFileServiceTest, TrailingBlanksAreNotPartOfAFileName) {
  print("notes  ", "first text");
  const auto handle = files_->open("notes ");
  ASSERT_TRUE(handle);
  files_->write(*handle, bytes_of("FIRST"));
  files_->close(*handle);
  EXPECT_EQ(folder(), std::set<std::string>{"notes"});
  EXPECT_EQ(read_file("notes"), "FIRST text");
}

// The spooler takes its time and the viewer does not wait: the text waits in the pipe
// and behind it, and the spooler, left to run, gets all of it and is reaped.
TEST_F(DeviceFileServiceTest, ASlowSpoolerGetsTheWholeJobAndIsReaped) {
  spooler("lp", "read go < ../gate; cat > spooled.part; mv spooled.part spooled");
  const std::string text = big_text(1 << 20);  // more than a pipe holds
  const Clock::time_point start = Clock::now();
  print("LPT1", text);
  EXPECT_LT(seconds_since(start), 1.0);
  const pid_t pid = spooler_pid();
  open_gate();  // only now does the spooler read a byte
  ASSERT_TRUE(eventually([] { return fs::exists("spooled"); }, kSpoolerLimit));
  EXPECT_TRUE(read_file("spooled") == text);
  EXPECT_TRUE(eventually([&] { return reaped(pid); }, kSpoolerLimit)) << "a zombie is left";
}

// The program may end right after a print, before the spooler has read a byte: the job
// is the spooler's by then, all of it.
TEST_F(DeviceFileServiceTest, AJobOutlivesTheProgramThatPrintedIt) {
  spooler("lp", "read go < ../gate; cat > spooled.part; mv spooled.part spooled");
  const std::string text = big_text(512 << 10);  // far more than a pipe holds at first
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    DeviceFileService files(with_ports({}));
    const auto handle = files.create("LPT1");
    if (!handle) _exit(2);
    files.write(*handle, bytes_of(text));
    files.close(*handle);
    _exit(0);  // at once, as a viewer that quits does
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  open_gate();  // the program is gone before the spooler reads
  ASSERT_TRUE(eventually([] { return fs::exists("spooled"); }, kSpoolerLimit));
  const std::string spooled = read_file("spooled");
  EXPECT_EQ(spooled.size(), text.size());
  EXPECT_TRUE(spooled == text);
}

// A spooler that neither reads nor ends is never killed; once it goes, it is reaped.
TEST_F(DeviceFileServiceTest, ASpoolerThatHangsIsLeftToItselfAndReapedWhenItEnds) {
  spooler("lp", "exec sleep 60");
  const std::string text = big_text(2 << 20);  // more than any pipe holds for a normal user
  const Clock::time_point start = Clock::now();
  print("LPT1", text);
  EXPECT_LT(seconds_since(start), 1.0);
  const pid_t pid = spooler_pid();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(::kill(pid, 0), 0) << "the spooler was killed";
  ::kill(pid, SIGTERM);  // as its user might
  EXPECT_TRUE(eventually([&] { return reaped(pid); }, kSpoolerLimit)) << "a zombie is left";
}

TEST_F(DeviceFileServiceTest, ASpoolerThatExitsWithoutReadingDoesNotEndTheProgram) {
  spooler("lp", "exit 1");
  print("LPT1", big_text(1 << 20));
  const pid_t pid = spooler_pid();
  EXPECT_TRUE(eventually([&] { return reaped(pid); }, kSpoolerLimit)) << "a zombie is left";
  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(DeviceFileServiceTest, ClosingATerminalAsksForARepaint) {
  int repaints = 0;
  DeviceFileService files({.on_terminal_written = [&] { ++repaints; }});
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);

  const auto handle = files.create(terminal);
  ASSERT_TRUE(handle);
  // An ESC in the text is the glyph it stands for, never a control code the terminal
  // would obey.
  files.write(*handle, bytes_of("on \x1b[2J screen"));
  EXPECT_EQ(repaints, 0);
  files.close(*handle);
  EXPECT_EQ(repaints, 1);

  std::string shown(64, '\0');
  const ssize_t n = ::read(master, shown.data(), shown.size());
  ::close(master);
  ASSERT_GT(n, 0);
  EXPECT_EQ(shown.substr(0, static_cast<std::size_t>(n)), "on \u2190[2J screen");

  const auto file = files.create("plain");
  ASSERT_TRUE(file);
  files.close(*file);
  EXPECT_EQ(repaints, 1);
}

TEST_F(DeviceFileServiceTest, HandlesOpenTogetherWriteToTheirOwnTargets) {
  const auto a = files_->create("a");
  const auto b = files_->create("b");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  files_->write(*a, bytes_of("1"));
  files_->write(*b, bytes_of("2"));
  files_->write(*a, bytes_of("3"));
  files_->close(*a);
  files_->write(*a, bytes_of("after close"));
  files_->close(*b);
  EXPECT_EQ(read_file("a"), "13");
  EXPECT_EQ(read_file("b"), "2");
}

}  // namespace
