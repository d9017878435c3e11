// The engine's own screens for a key script, as JSON for the browser tests: the same engine
// rig as the engine tests, played without a page, a screen at every wait for a key.
//
//   engine_screens (catalog | purchase | --document FILE) KEY...
//
// A KEY is a KeyboardEvent key name as the browser test presses it ("ArrowDown", "F3",
// "Enter", "n"), or "paste:TEXT" for a text pasted. The names are read here, apart from the
// page's own key map, so that a wrong map shows as a difference.
#include <cstdio>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "console/cp437.h"
#include "console/pc_keys.h"
#include "console/utf8.h"
#include "kit/check.h"
#include "programs/images.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "terminal/colour.h"

namespace {

namespace k = testing_support::keys;
using Keys = std::vector<console::Key>;

std::optional<Keys> keys_of(const std::string& token) {
  if (const auto named = k::named(token)) return Keys{*named};
  if (token.size() == 1 && token[0] >= 0x20 && token[0] < 0x7F) return Keys{k::typed(token[0])};
  if (token.starts_with("paste:")) {
    // Pasted characters have no key of their own, as the terminal's bracketed paste gives them.
    Keys keys;
    for (const char c : token.substr(6))
      keys.push_back({console::Scan::kNone, static_cast<std::uint8_t>(c)});
    return keys;
  }
  return std::nullopt;
}

std::string json_string(const std::string& utf8) {
  std::string out = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string screen_json(const console::TextScreen& screen) {
  std::string rows;
  std::string attrs;
  for (int r = 0; r < console::kRows; ++r) {
    std::string glyphs;
    std::string hex;
    for (int c = 0; c < console::kColumns; ++c) {
      console::append_utf8(glyphs, console::glyph(screen.at(r, c).ch));
      char digits[3];
      std::snprintf(digits, sizeof digits, "%02X", screen.at(r, c).attr);
      hex += digits;
    }
    rows += (r > 0 ? "," : "") + json_string(glyphs);
    attrs += (r > 0 ? ",\"" : "\"") + hex + "\"";
  }
  const console::Position cursor = screen.cursor();
  return "{\"rows\":[" + rows + "],\"attrs\":[" + attrs + "],\"cursor\":[" +
         std::to_string(cursor.row) + "," + std::to_string(cursor.column) + "]}";
}

std::optional<std::vector<std::uint8_t>> image_of(int argc, char** argv, int& first_key) {
  const std::string what = argc > 1 ? argv[1] : "";
  first_key = 2;
  if (what == "catalog") return testing_support::copy(programs::catalog_image());
  if (what == "purchase") return testing_support::copy(programs::purchase_image());
  if (what == "--document" && argc > 2) {
    first_key = 3;
    std::ifstream in(argv[2], std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto built = kit::check(text.str());
    if (!in || built.has_errors()) return std::nullopt;
    return std::move(built.image);
  }
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  int first_key = 0;
  auto image = image_of(argc, argv, first_key);
  if (!image) {
    std::fprintf(stderr, "usage: engine_screens (catalog | purchase | --document FILE) KEY...\n");
    return 2;
  }
  // The page shows a screen at each wait for a key whose queue is empty: the first, then the
  // waits at the ends of the tokens; once the run has quit, the screen it ended with.
  std::vector<std::size_t> ends;
  Keys keys;
  for (int i = first_key; i < argc; ++i) {
    const auto more = keys_of(argv[i]);
    if (!more) {
      std::fprintf(stderr, "engine_screens: unknown key '%s'\n", argv[i]);
      return 2;
    }
    keys.insert(keys.end(), more->begin(), more->end());
    ends.push_back(keys.size());
  }
  testing_support::Engine engine(std::move(*image));
  const auto snapshots = engine.snapshots(keys);
  // A run that quit read its last key without waiting again; keys after Quit do nothing.
  const bool quit = snapshots.size() <= keys.size();
  std::string screens = screen_json(snapshots.at(0).screen);
  for (const std::size_t at : ends)
    screens +=
        "," + screen_json(at < snapshots.size() ? snapshots[at].screen : engine.console.screen());
  std::string palette;
  for (const std::uint32_t rgb : terminal::kVgaRgb) {
    char colour[10];
    std::snprintf(colour, sizeof colour, "\"%06X\"", static_cast<unsigned>(rgb));
    palette += (palette.empty() ? "" : ",") + std::string(colour);
  }
  std::printf("{\"palette\":[%s],\"ended\":%s,\"text\":%s,\"screens\":[%s]}\n", palette.c_str(),
              quit ? "true" : "false", json_string(console::to_utf8(engine.image.text())).c_str(),
              screens.c_str());
  return 0;
}
