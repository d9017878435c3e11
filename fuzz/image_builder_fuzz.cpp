// Fuzz target of the document builders: any bytes give an image that passes check_image and
// that every rendering of publish takes (a wide one with a search index that holds its every
// pair), or a clear error; and check_image takes any bytes.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "console/cp437.h"
#include "document/document_builder.h"
#include "document/image.h"
#include "document/image_builder.h"
#include "document/search_index.h"
#include "fuzz/fuzz_check.h"
#include "publish/publish.h"

namespace {

void check_sound_image(std::span<const std::uint8_t> image, const char* from) {
  const auto broken = document::broken_invariant(image);
  fuzz::check(!broken, std::string(from) + " made an image that breaks " +
                           std::string(document::invariant_name(*broken)));
  document::check_image(image);  // throws on a broken image: a crash here
}

// A wide image's search index lets through, for every pair of adjacent bytes in a line, the
// block that holds the line: a find of any text the block holds scans it.
void check_index_holds_every_pair(std::span<const std::uint8_t> bytes) {
  const document::Image image(bytes);
  const auto& index = image.search_index();
  fuzz::check(!index.empty(), "a wide image built without its search index");
  for (int line = 0; line < image.line_count(); ++line) {
    const int block = line / index.block_lines();
    const document::Position end = image.line_start(line + 1) - 2;  // the line's CR
    for (document::Position at = image.line_start(line); at + 1 < end; ++at) {
      const std::uint8_t pair[] = {document::search_fold(image.at(at)),
                                   document::search_fold(image.at(at + 1))};
      fuzz::check((index.candidates(block / 64, index.slots_of(pair)) >> (block % 64) & 1) != 0,
                  "the search index leaves out a pair of line " + std::to_string(line + 1));
    }
  }
}

}  // namespace

// Input: a selector byte, then the text. Even: a UTF-8 document through the author's
// builder; odd: code page 437 CR LF text straight to the image builder, in the wide layout
// when the selector's second bit is set, so small inputs reach it too; both: the bytes as an
// image for check_image.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> text(data + 1, size - 1);
  if (data[0] % 2 == 0) {
    const std::string_view utf8(reinterpret_cast<const char*>(text.data()), text.size());
    const auto built = document::build_document(utf8, console::from_unicode);
    bool error = false;
    for (const auto& f : built.findings) {
      fuzz::check(f.line >= 1 && f.column >= 1, "a finding without its place");
      fuzz::check(!f.message.empty(), "a finding that says nothing");
      error = error || f.severity == document::Severity::kError;
    }
    fuzz::check(error == built.has_errors(), "has_errors disagrees with the findings");
    if (error) {
      fuzz::check(built.image.empty(), "an image despite an error");
    } else {
      check_sound_image(built.image, "build_document");
      // Every rendering takes every sound image, one text line per document line.
      const document::Image image(built.image);
      const std::string text = publish::as_text(image, true);
      fuzz::check(std::count(text.begin(), text.end(), '\n') == image.line_count(),
                  "as_text gave another number of lines");
      fuzz::check(publish::as_ansi(image, false).size() >= publish::as_text(image, false).size(),
                  "as_ansi dropped text");
      fuzz::check(!publish::as_html(image, "fuzz").empty(), "as_html gave nothing");
    }
  } else {
    try {
      if (data[0] & 2) {
        const auto wide = document::build_image_as(text, document::Layout::kWide);
        fuzz::check(document::Image(wide).layout() == document::Layout::kWide,
                    "build_image_as gave another layout");
        check_sound_image(wide, "build_image_as");
        check_index_holds_every_pair(wide);
      } else {
        check_sound_image(document::build_image(text), "build_image");
      }
    } catch (const document::BuildError& e) {
      fuzz::check(e.line() >= 1 && e.column() >= 1, "a build error without its place");
      fuzz::check(std::string_view(e.what()).size() > 0, "a build error that says nothing");
    }
  }
  // Any bytes as an image: a verdict, and check_image throws exactly when one is broken.
  const auto broken = document::broken_invariant(text);
  try {
    document::check_image(text);
    fuzz::check(!broken, "check_image passed a broken image");
  } catch (const document::BuildError& e) {
    fuzz::check(broken.has_value(), "check_image refused a sound image");
    fuzz::check(std::string_view(e.what()).find(document::invariant_name(*broken)) !=
                    std::string_view::npos,
                "check_image's error does not name the invariant: " + std::string(e.what()));
  }
  return 0;
}
