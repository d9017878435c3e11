// Fuzz target of the whole engine: a small random document and random keys through the test
// console; every screen operation stays on the screen and off the credit row's last cell.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/image.h"
#include "document/image_builder.h"
#include "fuzz/fuzz_check.h"
#include "support/checking_console.h"
#include "support/engine.h"
#include "viewer/command_loop.h"
#include "viewer/state.h"

namespace {

// The document: its bytes with LF as the line end, as code page 437. A text the image
// cannot hold (no text at all, too long) is no document.
std::optional<std::vector<std::uint8_t>> document_from(const std::string& lf_text) {
  std::string text;
  for (const char c : lf_text)
    if (c != '\r') text += c;
  if (text.empty() || text.back() != '\n') text += '\n';
  try {
    return testing_support::Engine::image_of(text);
  } catch (const document::BuildError&) {
    return std::nullopt;
  }
}

}  // namespace

// Input: the document's length (two bytes), the document, then keys: a byte below the
// pool's size is that key of the pool; any other byte takes the next two as scan code and
// character.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::vector<console::Key> pool = testing_support::key_pool();
  FuzzedDataProvider in(data, size);
  const auto length = in.ConsumeIntegralInRange<std::size_t>(0, 4000);
  const auto bytes = document_from(in.ConsumeBytesAsString(length));
  if (!bytes) return 0;
  const document::Image image(*bytes);

  testing_support::ScriptConsole script;
  while (in.remaining_bytes() > 0) {
    const auto b = in.ConsumeIntegral<std::uint8_t>();
    if (b < pool.size()) {
      script.push(pool[b]);
    } else {
      const auto scan = in.ConsumeIntegral<std::uint8_t>();
      script.push(console::Key{scan, in.ConsumeIntegral<std::uint8_t>()});
    }
  }
  testing_support::CheckingConsole console(script);
  testing_support::RecordingFileService files;
  viewer::State state(image, console, files);
  const int lines = image.line_count();
  script.on_read = [&] {
    const auto& v = state.view;
    fuzz::check(v.top_line >= 0 && (v.top_line < lines || v.top_line == 0),
                "top line " + std::to_string(v.top_line) + " of " + std::to_string(lines));
    fuzz::check(v.offset >= 0, "negative offset");
    fuzz::check(state.find_length <= 63, "find length beyond the field");
    fuzz::check(console.fault_count == 0, console.report());
  };
  try {
    // Started again after each Quit, until the keys run out.
    for (int runs = 0; runs < 1000; ++runs) viewer::run(state);
  } catch (const console::InputClosed&) {
  } catch (const testing_support::Runaway&) {
    fuzz::fail("no key read for 200000 operations after key " + std::to_string(script.keys_read()));
  }
  fuzz::check(console.fault_count == 0, console.report());
  return 0;
}
