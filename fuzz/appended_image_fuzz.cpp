// Fuzz target of a built program's image loader and the kit's check: any bytes after the
// viewer give a sound image (its search index exactly the bytes after its line table) or a
// clear problem, and a sound image appended comes back whole.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "document/image.h"
#include "document/image_builder.h"
#include "fuzz/fuzz_check.h"
#include "kit/appended_image.h"
#include "kit/check.h"

namespace {

// Bytes that stand for the viewer stub in front of the image.
const std::vector<std::uint8_t> kStub = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 'S', 'T', 'U', 'B'};

void check_loaded(std::span<const std::uint8_t> program) {
  const kit::AppendedImage got = kit::load_appended_image(program);
  fuzz::check(got.image.empty() != got.problem.empty(), "an image and a problem, or neither");
  if (got.image.empty()) return;
  fuzz::check(!document::broken_invariant(got.image).has_value(),
              "the loader passed a broken image");
  fuzz::check(got.image.data() >= program.data() &&
                  got.image.data() + got.image.size() <= program.data() + program.size(),
              "the image lies outside the program's bytes");
  // A passed image's bytes past its line table are its search index exactly: the rows a find
  // reads lie within them.
  const document::Image image(got.image);
  const auto& index = image.search_index();
  const std::size_t index_bytes =
      index.empty() ? 0
                    : document::kSearchIndexHeaderSize +
                          static_cast<std::size_t>(index.slots()) * index.word_count() * 8;
  fuzz::check(image.after_table().size() == index_bytes,
              "bytes past the line table that are not the search index");
}

}  // namespace

// Input: the bytes appended to the stub (a trailer may be among them), and the same bytes
// as a document text for the kit's check.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> program = kStub;
  program.insert(program.end(), data, data + size);
  check_loaded(program);

  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto built = kit::check(text);
  for (const auto& f : built.findings) {
    const std::string line = kit::finding_line("doc.txt", f);
    fuzz::check(line.rfind("doc.txt:", 0) == 0, "a finding line without its file: " + line);
    fuzz::check(line.find('\n') == std::string::npos, "a finding line of more than one line");
  }
  if (built.has_errors()) return 0;
  // What the kit builds comes back from the program exactly as built.
  const auto whole = kit::append_image(kStub, built.image);
  const kit::AppendedImage back = kit::load_appended_image(whole);
  fuzz::check(back.problem.empty(), "a built program's image refused: " + back.problem);
  fuzz::check(std::vector<std::uint8_t>(back.image.begin(), back.image.end()) == built.image,
              "a built program's image comes back changed");
  return 0;
}
