// An engine under test: a document image, a scripted console, a recording file service.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/file_service.h"
#include "document/image.h"
#include "support/script_console.h"
#include "viewer/state.h"

namespace testing_support {

// Records every call; create and open succeed or fail as told. Touches no disk.
class RecordingFileService : public console::FileService {
 public:
  static constexpr Handle kCreated = 11;  // the handle a successful create gives
  static constexpr Handle kOpened = 12;   // and a successful open

  struct Call {
    std::string op;         // "create", "open", "write", "close"
    std::string name;       // create and open
    Handle handle = 0;      // write and close
    std::size_t bytes = 0;  // write
    friend bool operator==(const Call&, const Call&) = default;
  };

  std::optional<Handle> create(const std::string& name) override;
  std::optional<Handle> open(const std::string& name) override;
  void write(Handle handle, std::span<const std::uint8_t> bytes) override;
  void close(Handle handle) override;

  bool create_succeeds = true;
  bool open_succeeds = true;
  std::vector<Call> calls;
  std::vector<std::uint8_t> written;  // everything written, in order
};

// Document text with LF line ends and code page 437 bytes; the LFs become CR LF.
std::vector<std::uint8_t> crlf(std::string_view text);

class Engine {
 public:
  // From a text with LF line ends (converted to CR LF) or from a ready image.
  static std::vector<std::uint8_t> image_of(std::string_view lf_text);
  explicit Engine(std::vector<std::uint8_t> image_bytes);
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  // What the engine showed and held while it waited for a key.
  struct Snapshot {
    console::TextScreen screen;
    viewer::View view;
    std::uint8_t attribute;
  };

  // Runs the command loop from its start over the keys; returns true when it ended
  // by Quit, false when the script ran out while it waited for a key.
  bool run(const std::vector<console::Key>& keys);
  // Runs the keys and gives a snapshot at every wait for a key: before the first
  // key, then after each one that let the loop read again.
  std::vector<Snapshot> snapshots(const std::vector<console::Key>& keys);

  std::vector<std::uint8_t> bytes;
  document::Image image;
  ScriptConsole console;
  RecordingFileService files;
  viewer::State state;
};

}  // namespace testing_support
