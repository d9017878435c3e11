// The web page's program, built with emscripten: the page's image, the page as the console's
// and file service's Page through the glue, and the viewer run until Quit.
#include <emscripten.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/image.h"
#include "document/image_builder.h"
#include "viewer/command_loop.h"
#include "viewer/state.h"
#include "web/key_map.h"
#include "web/page.h"
#include "web/page_file_service.h"
#include "web/row_markup.h"
#include "web/web_console.h"

// The glue's functions (page_glue.js) under the names the program calls them by.
EM_JS(void, page_start, (const char* style, const char* key_names),
      { Module.viewerPage.start(UTF8ToString(style), UTF8ToString(key_names)); });
EM_JS(int, page_image_length, (), { return Module.viewerPage.image().length; });
EM_JS(void, page_image_copy, (std::uint8_t * to), { HEAPU8.set(Module.viewerPage.image(), to); });
EM_JS(void, page_paint_row, (int row, const char* markup),
      { Module.viewerPage.paintRow(row, UTF8ToString(markup)); });
EM_JS(void, page_place_cursor, (int row, int column),
      { Module.viewerPage.placeCursor(row, column); });
EM_JS(void, page_print, (const char* text), { Module.viewerPage.print(UTF8ToString(text)); });
EM_JS(void, page_download, (const char* name, const char* text),
      { Module.viewerPage.download(UTF8ToString(name), UTF8ToString(text)); });
EM_JS(void, page_end, (const char* message), { Module.viewerPage.end(UTF8ToString(message)); });
// Waits for the reader's next key or paste; its text goes into `text`, cut to `capacity`.
EM_ASYNC_JS(int, page_next_event, (char* text, int capacity), {
  const event = await Module.viewerPage.nextEvent();
  stringToUTF8(event.text, text, capacity);
  return event.kind << 8 | event.modifiers;
});

namespace {

// The modifier bits of page_next_event's answer.
constexpr int kShift = 1;
constexpr int kCtrl = 2;
constexpr int kAlt = 4;
constexpr int kMeta = 8;
// A paste longer than this is cut: no field holds more than 64 characters.
constexpr int kEventTextCapacity = 4096;

class BrowserPage : public web::Page {
 public:
  void paint_row(int row, const std::string& markup) override {
    page_paint_row(row, markup.c_str());
  }
  void place_cursor(console::Position p) override { page_place_cursor(p.row, p.column); }
  web::PageEvent next_event() override {
    std::vector<char> text(kEventTextCapacity);
    const int answer = page_next_event(text.data(), kEventTextCapacity);
    return {.kind = (answer >> 8) == 1 ? web::PageEvent::Kind::kPaste : web::PageEvent::Kind::kKey,
            .text = text.data(),
            .shift = (answer & kShift) != 0,
            .ctrl = (answer & kCtrl) != 0,
            .alt = (answer & kAlt) != 0,
            .meta = (answer & kMeta) != 0};
  }
  void print_text(const std::string& text) override { page_print(text.c_str()); }
  void download(const std::string& name, const std::string& text) override {
    page_download(name.c_str(), text.c_str());
  }
};

}  // namespace

int main() {
  page_start(web::palette_style().c_str(), web::page_key_names().c_str());
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(page_image_length()));
  page_image_copy(bytes.data());
  // The image comes from the page, which anyone can edit: it is checked as a built
  // program's appended image is before the viewer reads it.
  if (const auto broken = document::broken_invariant(bytes)) {
    page_end(("This page's document is damaged (" + std::string(document::invariant_name(*broken)) +
              "); build the page again with pagekit build --web.")
                 .c_str());
    return 0;
  }
  BrowserPage page;
  web::WebConsole console(page);
  web::PageFileService files(page);
  const document::Image image(bytes);
  viewer::State state(image, console, files);
  viewer::run(state);
  console.present();
  page_end("");
  return 0;
}
