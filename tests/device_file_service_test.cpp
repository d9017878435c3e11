// Tests of the file and device service against real files, FIFOs, terminals and spoolers.
#include "devices/device_file_service.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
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

// Runs each test in a fresh folder of its own as the current folder, with a second
// folder beside it for stand-in programs; PATH and the old folder come back after.
class DeviceFileServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    old_cwd_ = fs::current_path();
    if (const char* path = std::getenv("PATH")) old_path_ = path;
    std::string pattern = (fs::temp_directory_path() / "files-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directory(root_ / "work");
    fs::create_directory(root_ / "bin");
    fs::current_path(root_ / "work");
  }
  void TearDown() override {
    fs::current_path(old_cwd_);
    if (old_path_) setenv("PATH", old_path_->c_str(), 1);
    fs::permissions(root_ / "work", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(root_);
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
  void spooler(const std::string& name, const std::string& body) {
    const fs::path script = root_ / "bin" / name;
    write_file(script, "#!/bin/sh\nPATH=/usr/bin:/bin\n" + body + "\n");
    fs::permissions(script, fs::perms::owner_all);
    setenv("PATH", (root_ / "bin").c_str(), 1);
  }

  void print(const std::string& name, const std::string& text) {
    const auto handle = files_.create(name);
    ASSERT_TRUE(handle) << name;
    files_.write(*handle, bytes_of(text));
    files_.close(*handle);
  }

  fs::path root_;
  DeviceFileService files_;

 private:
  fs::path old_cwd_;
  std::optional<std::string> old_path_;
};

TEST_F(DeviceFileServiceTest, CreateWritesExactlyTheBytesGiven) {
  const auto handle = files_.create("out.txt");
  ASSERT_TRUE(handle);
  files_.write(*handle, bytes_of(all_bytes()));
  files_.write(*handle, bytes_of("tail"));
  files_.close(*handle);
  EXPECT_EQ(read_file("out.txt"), all_bytes() + "tail");
}

TEST_F(DeviceFileServiceTest, CreateEmptiesAFileButOpenWritesOverItsStart) {
  write_file("created", "an older and longer text");
  write_file("opened", "an older and longer text");
  print("created", "NEW");

  const auto handle = files_.open("opened");
  ASSERT_TRUE(handle);
  files_.write(*handle, bytes_of("NEW"));
  files_.close(*handle);

  EXPECT_EQ(read_file("created"), "NEW");
  EXPECT_EQ(read_file("opened"), "NEWolder and longer text");
}

TEST_F(DeviceFileServiceTest, OpenNeverCreatesAFile) {
  EXPECT_FALSE(files_.open("absent.txt"));
  EXPECT_TRUE(folder().empty());
}

TEST_F(DeviceFileServiceTest, NamesThatCannotBeWrittenFailBothWays) {
  fs::create_directory("folder");
  const std::vector<std::string> names = {"", "missing/out.txt", "folder", ".", "/proc/viewer-out"};
  for (const std::string& name : names) {
    SCOPED_TRACE("name \"" + name + "\"");
    EXPECT_FALSE(files_.create(name));
    EXPECT_FALSE(files_.open(name));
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
  const auto full = files_.create("/dev/full");
  ASSERT_TRUE(full);
  files_.write(*full, bytes_of(big_text(100000)));
  files_.close(*full);
  EXPECT_LT(seconds_since(start), 1.0);
  print("after", "still works");
  EXPECT_EQ(read_file("after"), "still works");
}

TEST_F(DeviceFileServiceTest, AFifoWithoutAReaderFailsAtOnce) {
  ASSERT_EQ(mkfifo("pipe", 0666), 0);
  const Clock::time_point start = Clock::now();
  EXPECT_FALSE(files_.create("pipe"));
  EXPECT_FALSE(files_.open("pipe"));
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
  const auto handle = files_.create("pipe");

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
    files_.write(*handle, bytes_of(text));
    files_.close(*handle);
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
  const auto handle = files_.create("pipe");
  ::close(reader);
  ASSERT_TRUE(handle);
  files_.write(*handle, bytes_of("nobody reads this"));
  files_.close(*handle);

  sigset_t pending;
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

TEST_F(DeviceFileServiceTest, NulTakesEverythingAndLeavesNoFile) {
  for (const std::string name : {"NUL", "nul", "Nul:"}) {
    SCOPED_TRACE(name);
    print(name, "discarded");
    const auto opened = files_.open(name);
    ASSERT_TRUE(opened);
    files_.close(*opened);
  }
  EXPECT_TRUE(folder().empty());
}

TEST_F(DeviceFileServiceTest, APrinterWithNoPortAndNoSpoolerFailsAndMakesNoFile) {
  for (int port = 0; port < 3; ++port) {
    if (fs::exists("/dev/lp" + std::to_string(port))) GTEST_SKIP() << "this machine has a port";
  }
  setenv("PATH", (root_ / "bin").c_str(), 1);  // an empty folder: no lp, no lpr
  for (const std::string name : {"LPT1", "lpt1", "LpT2:", "LPT3", "PRN", "prn:"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(files_.create(name));
    EXPECT_FALSE(files_.open(name));
  }
  EXPECT_TRUE(folder().empty());
}

TEST_F(DeviceFileServiceTest, PrinterNamesGoToTheSpoolerWholeAtClose) {
  spooler("lp", "echo \"request id is $#\"; echo noise >&2; cat > spooled");
  const std::string text = all_bytes();
  for (const std::string name : {"LPT1", "lpt1:", "LpT2", "LPT3:", "PRN", "pRn:"}) {
    SCOPED_TRACE(name);
    fs::remove("spooled");
    const auto handle = files_.create(name);
    ASSERT_TRUE(handle);
    files_.write(*handle, bytes_of(text.substr(0, 100)));
    files_.write(*handle, bytes_of(text.substr(100)));
    EXPECT_FALSE(fs::exists("spooled")) << "spooled before close";

    // The spooler's own messages must not reach the viewer's terminal.
    std::fflush(nullptr);
    const int saved_out = dup(1);
    const int saved_err = dup(2);
    const int capture = ::open("../captured", O_WRONLY | O_CREAT | O_TRUNC, 0666);
    dup2(capture, 1);
    dup2(capture, 2);
    files_.close(*handle);
    dup2(saved_out, 1);
    dup2(saved_err, 2);
    for (const int fd : {saved_out, saved_err, capture}) ::close(fd);

    EXPECT_EQ(read_file("spooled"), text);
    EXPECT_EQ(read_file(root_ / "captured"), "");
  }
  EXPECT_EQ(folder(), std::set<std::string>{"spooled"});
}

TEST_F(DeviceFileServiceTest, TheSpoolerIsLpElseLpr) {
  spooler("lpr", "cat > by-lpr");
  print("LPT1", "first");
  spooler("lp", "cat > by-lp");
  print("LPT1", "second");
  EXPECT_EQ(read_file("by-lpr"), "first");
  EXPECT_EQ(read_file("by-lp"), "second");
}

TEST_F(DeviceFileServiceTest, NamesLikePrintersAreFiles) {
  setenv("PATH", (root_ / "bin").c_str(), 1);
  const std::vector<std::string> names = {"LPT4",  "LPT",     "LPT1::", "xLPT1",
                                          "LPT1 ", "PRN.txt", "NUL0"};
  for (const std::string& name : names) print(name, name);
  for (const std::string& name : names) EXPECT_EQ(read_file(name), name);
}

TEST_F(DeviceFileServiceTest, ASpoolerThatExitsWithoutReadingDoesNotEndTheProgram) {
  spooler("lp", "exit 1");
  const Clock::time_point start = Clock::now();
  print("LPT1", big_text(1 << 20));
  EXPECT_LT(seconds_since(start), 3.0);
}

// A spooler that neither reads nor ends is killed after a few seconds, so the viewer
// comes back even when the text is larger than the pipe holds.
TEST_F(DeviceFileServiceTest, AHungSpoolerIsKilled) {
  spooler("lp", "echo $$ > ../spooler.pid; exec sleep 60");
  const Clock::time_point start = Clock::now();
  print("LPT1", big_text(4 << 20));
  const double took = seconds_since(start);
  EXPECT_GT(took, 1.0) << "the stand-in did not hang";
  EXPECT_LT(took, 8.0);
  const pid_t pid = std::stoi(read_file(root_ / "spooler.pid"));
  EXPECT_EQ(::kill(pid, 0), -1) << "the spooler still runs";
}

TEST_F(DeviceFileServiceTest, ClosingATerminalAsksForARepaint) {
  int repaints = 0;
  DeviceFileService files([&] { ++repaints; });
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string terminal = ptsname(master);

  const auto handle = files.create(terminal);
  ASSERT_TRUE(handle);
  files.write(*handle, bytes_of("on screen"));
  EXPECT_EQ(repaints, 0);
  files.close(*handle);
  EXPECT_EQ(repaints, 1);

  std::string shown(64, '\0');
  const ssize_t n = ::read(master, shown.data(), shown.size());
  ::close(master);
  ASSERT_GT(n, 0);
  EXPECT_EQ(shown.substr(0, static_cast<std::size_t>(n)), "on screen");

  const auto file = files.create("plain");
  ASSERT_TRUE(file);
  files.close(*file);
  EXPECT_EQ(repaints, 1);
}

TEST_F(DeviceFileServiceTest, HandlesOpenTogetherWriteToTheirOwnTargets) {
  const auto a = files_.create("a");
  const auto b = files_.create("b");
  ASSERT_TRUE(a && b);
  EXPECT_NE(*a, *b);
  files_.write(*a, bytes_of("1"));
  files_.write(*b, bytes_of("2"));
  files_.write(*a, bytes_of("3"));
  files_.close(*a);
  files_.write(*a, bytes_of("after close"));
  files_.close(*b);
  EXPECT_EQ(read_file("a"), "13");
  EXPECT_EQ(read_file("b"), "2");
}

}  // namespace
