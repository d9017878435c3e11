// The engine test rig: image from a text, scripted keys, recorded file calls.
#include "support/engine.h"

#include "document/image_builder.h"
#include "viewer/command_loop.h"

namespace testing_support {

// Drives the viewer's command loop without a terminal or a disk. Engine builds an image from a
// text, queues scripted keys on its console and runs the loop until it returns or the keys run
// out. The file service logs a call before it decides the outcome, so a refused create or open is
// on record too.
std::optional<console::FileService::Handle> RecordingFileService::create(const std::string& name) {
  calls.push_back({"create", name});
  if (!create_succeeds) return std::nullopt;
  return kCreated;
}

std::optional<console::FileService::Handle> RecordingFileService::open(const std::string& name) {
  calls.push_back({"open", name});
  if (!open_succeeds) return std::nullopt;
  return kOpened;
}

void RecordingFileService::write(Handle handle, std::span<const std::uint8_t> b) {
  calls.push_back({"write", "", handle, b.size()});
  written.insert(written.end(), b.begin(), b.end());
}

void RecordingFileService::close(Handle handle) { calls.push_back({"close", "", handle}); }

std::vector<std::uint8_t> crlf(std::string_view text) {
  std::vector<std::uint8_t> out;
  for (const char c : text) {
    // "a\nb\n" grows from 4 bytes to 6; a CR already before an LF would end up doubled.
    if (c == '\n') out.push_back('\r');
    out.push_back(static_cast<std::uint8_t>(c));
  }
  return out;
}

std::vector<std::uint8_t> Engine::image_of(std::string_view lf_text) {
  return document::build_image(crlf(lf_text));
}

// Members initialise in the order the class declares them, so bytes must stay ahead of image, and
// console and files ahead of state.
Engine::Engine(std::vector<std::uint8_t> image_bytes)
    : bytes(std::move(image_bytes)), image(bytes), state(image, console, files) {}

bool Engine::run(const std::vector<console::Key>& keys) {
  console.push(keys);
  try {
    viewer::run(state);
    return true;
  } catch (const console::InputClosed&) {
    return false;
  }
}

std::vector<Engine::Snapshot> Engine::snapshots(const std::vector<console::Key>& keys) {
  std::vector<Snapshot> out;
  // The hook holds a reference to the local out, so it is cleared before returning.
  console.on_read = [&] { out.push_back({console.screen(), state.view, state.attribute}); };
  run(keys);
  console.on_read = nullptr;
  return out;
}

}  // namespace testing_support
