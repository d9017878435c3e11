// Print through the real file service: names that cannot take the text end in the view as
// it was with the viewer going on, and a name typed with glyphs names its file with them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "devices/device_file_service.h"
#include "programs/images.h"
#include "support/engine.h"
#include "viewer/command_loop.h"

namespace {

namespace fs = std::filesystem;
namespace keys = testing_support::keys;

class PrintFailures : public ::testing::Test {
 protected:
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("print-failures-" + std::to_string(getpid()));
    fs::create_directories(dir_ / "a-folder");
    fs::current_path(dir_);
    if (const char* p = std::getenv("PATH")) old_path_ = p;
    setenv("PATH", (dir_ / "no-programs").c_str(), 1);  // no spooler to be found
  }
  void TearDown() override {
    setenv("PATH", old_path_.c_str(), 1);
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  fs::path old_;
  fs::path dir_;
  std::string old_path_;
};

TEST_F(PrintFailures, EndInTheRedrawnViewWithTheProgramStillRunning) {
  const auto image_bytes = programs::catalog_image();
  const document::Image image(image_bytes);
  const char* const names[] = {"missing-folder/out.txt", "",     "a-folder", "/dev/full",
                               "/proc/version",          "LPT1", "lpt2:"};
  for (const char* name : names) {
    SCOPED_TRACE(name);
    testing_support::ScriptConsole console;
    devices::DeviceFileService files({.port_directory = dir_ / "no-ports"});
    viewer::State state(image, console, files);
    state.view = {40, 20};
    std::vector<testing_support::Engine::Snapshot> shots;
    console.on_read = [&] { shots.push_back({console.screen(), state.view, state.attribute}); };
    auto script = std::vector<console::Key>{keys::typed('t')};
    for (const auto k : keys::text(name)) script.push_back(k);
    script.push_back(keys::kEnter);
    script.push_back(keys::kDown);  // still reading keys and running commands
    console.push(script);
    EXPECT_THROW(viewer::run(state), console::InputClosed);
    ASSERT_EQ(shots.size(), script.size() + 1);
    const auto& before = shots.front();
    const auto& after_print = shots[shots.size() - 2];
    EXPECT_EQ(after_print.view, before.view);
    EXPECT_EQ(after_print.screen, before.screen);
    EXPECT_EQ(shots.back().view.top_line, 41);
  }
  // Nothing of the text ended up in a file here, and no printer name became a file.
  for (const auto& entry : fs::directory_iterator(dir_))
    EXPECT_EQ(entry.path().filename(), "a-folder");
}

// A glyph in the field is the character the user saw: ab, the triangle 0x1E, c names the file
// "ab▲c" in a UTF-8 locale, never one whose name holds the control byte 0x1E.
TEST_F(PrintFailures, AGlyphTypedIntoTheNameIsThatCharacterInTheFileName) {
  const auto image_bytes = programs::purchase_image();
  const document::Image image(image_bytes);
  testing_support::ScriptConsole console;
  devices::DeviceFileService files({.names = devices::NameEncoding::kUtf8});
  viewer::State state(image, console, files);
  console.push({keys::typed('t'), keys::typed('a'), keys::typed('b'), console::typed_key('\x1e'),
                keys::typed('c'), keys::kEnter, keys::kEsc});
  viewer::run(state);
  EXPECT_FALSE(fs::exists(dir_ / "ab\x1e"
                                 "c"));
  ASSERT_TRUE(fs::exists(dir_ / "ab\u25b2c"));
  EXPECT_EQ(fs::file_size(dir_ / "ab\u25b2c"), image.text_length());
}

}  // namespace
