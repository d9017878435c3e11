// The viewer's whole state for one run: document, view, colour, fields and services.
#pragma once

#include <cstdint>

#include "console/console.h"
#include "console/file_service.h"
#include "document/image.h"
#include "viewer/input_field.h"

namespace viewer {

// Where a command hands control back to the command loop; each point runs on into
// the next one below it.
enum class Reentry { kStartColourRedraw, kFullRedraw, kStatusRedraw, kNextKey, kQuit };

struct View {
  std::int16_t top_line = 0;  // document line shown on row 1
  std::int16_t offset = 0;    // raw bytes skipped at the start of every drawn line
  friend bool operator==(const View&, const View&) = default;
};

struct State {
  State(const document::Image& image, console::Console& console, console::FileService& files)
      : image(image), console(console), files(files) {}

  const document::Image& image;
  console::Console& console;
  console::FileService& files;

  View view;
  std::uint8_t attribute = 0x07;  // current text attribute, carried across lines and redraws
  InputField line_field{4};
  InputField find_field{63};
  InputField device_field{64};
  std::uint16_t find_length = 0;
  bool insert_mode = false;  // shared by every field, flipped only by Ins
};

}  // namespace viewer
