// The order form printed through "LPT1" to a real print spooler: a private CUPS scheduler.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "devices/device_file_service.h"
#include "document/image.h"
#include "programs/images.h"
#include "programs/support/environment.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr const char* kInstallHint =
    "; the print spooler test needs cups-daemon, cups-client and cups-filters "
    "(scripts/test-deps.sh installs them)";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::optional<fs::path> find_tool(const std::string& name) {
  std::string dirs = "/usr/sbin:/sbin:/usr/bin:/bin";
  if (const char* path = std::getenv("PATH")) dirs = std::string(path) + ":" + dirs;
  std::size_t start = 0;
  while (start < dirs.size()) {
    const std::size_t end = std::min(dirs.find(':', start), dirs.size());
    const fs::path candidate = fs::path(dirs.substr(start, end - start)) / name;
    if (!candidate.parent_path().empty() && ::access(candidate.c_str(), X_OK) == 0) {
      return candidate;
    }
    start = end + 1;
  }
  return std::nullopt;
}

// Starts a program with its output in `log`; no shell is involved.
std::optional<pid_t> start(const std::vector<std::string>& args, const fs::path& log) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(),
                                   O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  pid_t pid;
  const int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return std::nullopt;
  return pid;
}

// Waits for the child until the deadline; its exit status, or nullopt if it still runs.
std::optional<int> wait_for(pid_t pid, Clock::time_point deadline) {
  for (;;) {
    int status = 0;
    const pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (done < 0 && errno != EINTR) return -1;
    if (Clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(10ms);
  }
}

void stop(pid_t pid) {
  ::kill(pid, SIGTERM);
  if (!wait_for(pid, Clock::now() + 5s)) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }
}

bool accepts(const fs::path& socket_path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socket_path.string().copy(address.sun_path, sizeof address.sun_path - 1);
  const bool ok = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// A text printer, as the text-only printers of cups-filters are: its one filter is the
// real texttotext, which takes UTF-8 only, and the page options are set so that the text
// comes out as it went in (no pages, no margins), which makes it easy to compare.
constexpr const char* kTextPpd = R"ppd(*PPD-Adobe: "4.3"
*FormatVersion: "4.3"
*FileVersion: "1.0"
*LanguageVersion: English
*LanguageEncoding: ISOLatin1
*PCFileName: "TEXT.PPD"
*Manufacturer: "Generic"
*Product: "(Text Printer)"
*ModelName: "Generic Text Printer"
*ShortNickName: "Generic Text Printer"
*NickName: "Generic Text Printer"
*PSVersion: "(3010.000) 0"
*LanguageLevel: "3"
*ColorDevice: False
*DefaultColorSpace: Gray
*FileSystem: False
*Throughput: "1"
*cupsVersion: 2.4
*cupsManualCopies: True
*cupsFilter: "text/plain 0 texttotext"
*OpenUI *PageSize: PickOne
*OrderDependency: 10 AnySetup *PageSize
*DefaultPageSize: A4
*PageSize A4/A4: ""
*CloseUI: *PageSize
*OpenUI *PageRegion: PickOne
*OrderDependency: 10 AnySetup *PageRegion
*DefaultPageRegion: A4
*PageRegion A4/A4: ""
*CloseUI: *PageRegion
*DefaultImageableArea: A4
*ImageableArea A4/A4: "0 0 595 842"
*DefaultPaperDimension: A4
*PaperDimension A4/A4: "595 842"
*OpenUI *PrinterEncoding: PickOne
*OrderDependency: 10 AnySetup *PrinterEncoding
*DefaultPrinterEncoding: UTF-8
*PrinterEncoding UTF-8/UTF-8: ""
*CloseUI: *PrinterEncoding
*OpenUI *Pagination: Boolean
*OrderDependency: 10 AnySetup *Pagination
*DefaultPagination: False
*Pagination False/Off: ""
*CloseUI: *Pagination
)ppd";

// The queues, as the scheduler keeps them: written before it starts, so no lpadmin
// (which needs the right to administer the scheduler) is needed.
constexpr const char* kQueues[] = {"TXT", "office-laser"};

// A scheduler of our own in a temporary folder, listening on a socket there, with two
// text queues: "TXT", the default, and "office-laser", each printing into a file named
// after it. The system's scheduler and queues are never touched.
class PrintSpoolerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto cupsd = find_tool("cupsd");
    lpstat_ = find_tool("lpstat");
    ASSERT_TRUE(cupsd) << "cupsd not found" << kInstallHint;
    ASSERT_TRUE(lpstat_) << "lpstat not found" << kInstallHint;
    ASSERT_TRUE(find_tool("lp") || find_tool("lpr")) << "neither lp nor lpr found" << kInstallHint;
    std::optional<fs::path> server_bin;
    for (const char* dir : {"/usr/lib/cups", "/usr/libexec/cups"}) {
      if (fs::exists(fs::path(dir) / "daemon/cups-exec")) server_bin = dir;
    }
    ASSERT_TRUE(server_bin) << "the scheduler's cups-exec helper not found" << kInstallHint;
    const fs::path text_filter = *server_bin / "filter/texttotext";
    ASSERT_TRUE(fs::exists(text_filter)) << "the texttotext filter not found" << kInstallHint;

    std::string pattern = "/tmp/spooler-test-XXXXXX";  // short: socket paths are limited
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    // Filters run as the spooler's own user, who must reach the filter folder.
    fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec);
    // "ports": the printer ports, none, so LPT1 goes to the spooler on any machine.
    for (const char* dir :
         {"spool", "cache", "state", "log", "tmp", "bin", "bin/filter", "ppd", "ports"}) {
      fs::create_directory(root_ / dir);
    }
    // The scheduler's programs, with the text filter as the only filter.
    for (const char* dir : {"daemon", "backend", "notifier"}) {
      fs::create_directory_symlink(*server_bin / dir, root_ / "bin" / dir);
    }
    fs::create_symlink(text_filter, root_ / "bin/filter/texttotext");
    socket_ = root_ / "cups.sock";
    // The job files are kept after printing, so the test can read what was spooled.
    std::ofstream(root_ / "cupsd.conf") << "Listen " << socket_.string() << "\n"
                                        << "LogLevel warn\nWebInterface No\nBrowsing No\n"
                                        << "DefaultAuthType None\nPreserveJobFiles Yes\n"
                                        << "<Location />\n  Order allow,deny\n  Allow all\n"
                                        << "</Location>\n";
    std::ofstream(root_ / "cups-files.conf")
        << "ServerRoot " << root_.string() << "\nServerBin " << (root_ / "bin").string()
        << "\nRequestRoot " << (root_ / "spool").string() << "\nCacheDir "
        << (root_ / "cache").string() << "\nStateDir " << (root_ / "state").string() << "\nTempDir "
        << (root_ / "tmp").string() << "\nErrorLog " << (root_ / "log/error_log").string()
        << "\nAccessLog " << (root_ / "log/access_log").string() << "\nPageLog "
        << (root_ / "log/page_log").string() << "\nFileDevice Yes\n";
    std::ofstream printers(root_ / "printers.conf");
    for (const std::string queue : kQueues) {
      printers << (queue == kQueues[0] ? "<DefaultPrinter " : "<Printer ") << queue << ">\n"
               << "DeviceURI file://" << (root_ / (queue + ".out")).string() << "\n"
               << "State Idle\nAccepting Yes\nShared No\n"
               << (queue == kQueues[0] ? "</DefaultPrinter>\n" : "</Printer>\n");
      std::ofstream(root_ / "ppd" / (queue + ".ppd")) << kTextPpd;
    }
    printers.close();

    // lp and the tools find the scheduler through CUPS_SERVER; a user default queue
    // or LPDEST/PRINTER/LPTn from outside must not redirect the job.
    for (const char* name : {"CUPS_SERVER", "LPDEST", "PRINTER", "HOME", "LPT1", "LPT2", "LPT3"}) {
      if (const char* value = std::getenv(name))
        saved_env_.emplace_back(name, value);
      else
        saved_env_.emplace_back(name, std::nullopt);
    }
    setenv("CUPS_SERVER", socket_.c_str(), 1);
    setenv("HOME", root_.c_str(), 1);
    for (const char* name : {"LPDEST", "PRINTER", "LPT1", "LPT2", "LPT3"}) unsetenv(name);

    scheduler_ = start({cupsd->string(), "-f", "-c", (root_ / "cupsd.conf").string(), "-s",
                        (root_ / "cups-files.conf").string()},
                       root_ / "log/cupsd.out");
    ASSERT_TRUE(scheduler_) << "cupsd did not start";
    const Clock::time_point deadline = Clock::now() + 10s;
    while (!accepts(socket_)) {
      ASSERT_FALSE(wait_for(*scheduler_, Clock::now()).has_value())
          << "cupsd ended at start:\n"
          << read_file(root_ / "log/cupsd.out") << read_file(root_ / "log/error_log");
      ASSERT_LT(Clock::now(), deadline) << "cupsd does not listen on " << socket_;
      std::this_thread::sleep_for(20ms);
    }
  }

  void TearDown() override {
    if (scheduler_) stop(*scheduler_);
    for (const auto& [name, value] : saved_env_) {
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    }
    if (!root_.empty()) fs::remove_all(root_);
  }

  // Runs a tool to its end; its output, or a failure with that output.
  std::string run(const std::vector<std::string>& args, int* status) {
    const fs::path log = root_ / "log/tool.out";
    const auto pid = start(args, log);
    *status = -1;
    if (!pid) return "cannot start " + args[0];
    const auto exited = wait_for(*pid, Clock::now() + 20s);
    if (!exited) stop(*pid);
    *status = exited.value_or(-1);
    return read_file(log);
  }

  // The completed jobs of a queue, one a line, as lpstat lists them.
  std::string completed_jobs(const std::string& queue) {
    int status;
    return run({lpstat_->string(), "-W", "completed", "-o", queue}, &status);
  }

  // Waits until the queue has printed a job; what it printed.
  std::string printed_on(const std::string& queue) {
    const Clock::time_point deadline = Clock::now() + 20s;
    std::string jobs = completed_jobs(queue);
    while (jobs.find(queue + "-") == std::string::npos) {
      if (Clock::now() >= deadline) {
        ADD_FAILURE() << "no completed job on " << queue << "; lpstat says:\n"
                      << jobs << read_file(root_ / "log/error_log");
        return {};
      }
      std::this_thread::sleep_for(50ms);
      jobs = completed_jobs(queue);
    }
    return read_file(root_ / (queue + ".out"));
  }

  // The document of the first job, as the scheduler spooled it.
  std::string spooled_document() { return read_file(root_ / "spool/d00001-001"); }

  fs::path root_;
  fs::path socket_;
  std::optional<fs::path> lpstat_;
  std::optional<pid_t> scheduler_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_env_;
};

// The form's own source, UTF-8 with LF line ends, is what a reader of the printout
// should see: the stored text went to code page 437 and must come back to the same
// characters, with the stored CR LF line ends.
std::string source_with_crlf(const std::string& name) {
  const std::string source = read_file(fs::path(TEST_SOURCE_DIR) / "../documents" / name);
  std::string text;
  for (const char c : source) {
    if (c == '\n') text += '\r';
    text += c;
  }
  return text;
}

// The characters of a text in their order, blanks and line ends aside: the text
// filter breaks lines longer than its page is wide.
std::string characters(const std::string& text) {
  std::string kept;
  for (const char c : text) {
    if (c != ' ' && c != '\r' && c != '\n') kept += c;
  }
  return kept;
}

void print_form(devices::DeviceFileService& files, const std::string& name) {
  const document::Image form(programs::purchase_image());
  const auto handle = files.create(name);
  ASSERT_TRUE(handle) << name << " did not reach the spooler";
  files.write(*handle, form.text());
  files.close(*handle);
  EXPECT_FALSE(fs::exists(name)) << "a file was made instead of a print";
}

TEST_F(PrintSpoolerTest, TheOrderFormPrintsAsItsCharactersOnATextQueue) {
  devices::DeviceFileService files({.job_title = "purchase", .port_directory = root_ / "ports"});
  print_form(files, "LPT1");
  const std::string printed = printed_on("TXT");

  const std::string expected = source_with_crlf("purchase.txt");
  EXPECT_EQ(spooled_document().size(), expected.size());
  EXPECT_TRUE(spooled_document() == expected) << "spooled:\n" << spooled_document();
  // The text filter printed it: it takes UTF-8 only, and prints nothing of a text that
  // is not.
  EXPECT_TRUE(characters(printed) == characters(expected)) << "printed:\n" << printed;
  // The job is titled with the program's name.
  EXPECT_NE(read_file(root_ / "log/page_log").find("purchase"), std::string::npos)
      << read_file(root_ / "log/page_log");
}

// The variable as the program reads it, at start, and hands to the service.
TEST_F(PrintSpoolerTest, Lpt2PrintsOnTheQueueItsVariableNames) {
  setenv("LPT2", "office-laser", 1);
  devices::DeviceFileService files({.printer_queues = programs::read_environment().printer_queues,
                                    .port_directory = root_ / "ports"});
  print_form(files, "lpt2 ");
  EXPECT_TRUE(characters(printed_on("office-laser")) ==
              characters(source_with_crlf("purchase.txt")));
  EXPECT_EQ(completed_jobs("TXT").find("TXT-"), std::string::npos) << "the default queue printed";
}

}  // namespace
