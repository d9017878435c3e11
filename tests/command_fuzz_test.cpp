// Long seeded random key sequences through the whole viewer: every screen operation stays on
// the screen, and a run ends only by Quit or by the script running out.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "programs/images.h"
#include "support/checking_console.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "viewer/command_loop.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::CheckingConsole;
using testing_support::key_pool;
using testing_support::repeat;
using testing_support::Runaway;
using testing_support::ScriptConsole;
namespace keys = testing_support::keys;

struct Outcome {
  int quits = 0;
  bool closed = false;
};

// Runs the viewer over the keys, starting it again after each Quit, until the script
// is used up. Only Quit and InputClosed may end a run.
Outcome fuzz(std::span<const std::uint8_t> image_bytes, std::uint32_t seed, int length) {
  const std::vector<std::uint8_t> bytes(image_bytes.begin(), image_bytes.end());
  const document::Image image(bytes);
  ScriptConsole script;
  CheckingConsole console(script);
  testing_support::RecordingFileService files;
  viewer::State state(image, console, files);

  std::mt19937 random(seed);
  const auto pool = key_pool();
  std::uniform_int_distribution<int> pick(0, static_cast<int>(pool.size()) - 1);
  std::uniform_int_distribution<int> byte(0, 255);
  std::uniform_int_distribution<int> percent(0, 999);
  for (int k = 0; k < length; ++k) {
    const int roll = percent(random);
    if (roll < 4) {
      script.push(keys::kEsc);  // rare, or the viewer would mostly be quitting
    } else if (roll < 84) {
      script.push(keys::kEnter);  // ends prompts often enough that commands run
    } else if (roll < 180) {
      script.push(
          {static_cast<std::uint8_t>(byte(random)), static_cast<std::uint8_t>(byte(random))});
    } else {
      script.push(pool[pick(random)]);
    }
  }

  // The state the commands keep must stay sound at every wait for a key.
  const int lines = image.line_count();
  script.on_read = [&] {
    const auto& v = state.view;
    EXPECT_TRUE(v.top_line >= 0 && (v.top_line < lines || v.top_line == 0))
        << "top line " << v.top_line << " after key " << script.keys_read();
    EXPECT_GE(v.offset, 0) << "after key " << script.keys_read();
    EXPECT_LE(state.find_length, 63);
    for (const auto* f : {&state.line_field, &state.find_field, &state.device_field})
      EXPECT_EQ(f->cells[f->capacity], 0);
  };

  Outcome out;
  try {
    for (;;) {
      viewer::run(state);
      ++out.quits;
      EXPECT_EQ(script.row(viewer::kStatusRow), std::string(80, ' '));
      EXPECT_EQ(script.attrs(viewer::kStatusRow), repeat("07", 80));
      EXPECT_EQ(script.get_cursor(), viewer::kExitCursor);
    }
  } catch (const console::InputClosed&) {
    out.closed = true;
  } catch (const Runaway&) {
    ADD_FAILURE() << "no key read for 200000 operations after key " << script.keys_read();
  }
  // Anything else thrown leaves this function and fails the test by itself.
  EXPECT_EQ(console.fault_count, 0) << console.report();
  EXPECT_EQ(script.keys_read(), length);
  return out;
}

// A document that pushes the limits: a line far wider than any offset, a label marker
// beyond the Right key's limit, markup cut at the line end, and only a few lines.
std::vector<std::uint8_t> edge_image() {
  return testing_support::Engine::image_of("~1F" + std::string(1030, 'w') +
                                           "~#1 far out ~70x\n"
                                           "\n~#2\n~\n~#\nabc~0\n" +
                                           std::string(200, '~') + "\n~#3~07end\n");
}

TEST(CommandFuzz, RandomKeysKeepToTheScreen) {
  const auto edge = edge_image();
  const std::pair<const char*, std::span<const std::uint8_t>> documents[] = {
      {"catalog", programs::catalog_image()},
      {"purchase", programs::purchase_image()},
      {"edge", edge},
  };
  for (const auto& [name, image] : documents) {
    for (const std::uint32_t seed : {1u, 2u, 3u}) {
      SCOPED_TRACE(std::string(name) + " seed " + std::to_string(seed));
      const auto out = fuzz(image, seed, 20000);
      EXPECT_TRUE(out.closed);
      EXPECT_GT(out.quits, 0);  // the sequences are long enough to reach Quit
    }
  }
}

}  // namespace
