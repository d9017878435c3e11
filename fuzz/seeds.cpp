// Writes the fuzz targets' seed corpora: key sequences from the decoder's tables, the two
// documents as texts and images, and key runs over them.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "document/image.h"
#include "document/image_builder.h"
#include "kit/appended_image.h"
#include "programs/images.h"
#include "terminal/key_tables.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::string;

void write(const fs::path& dir, const std::string& name, const Bytes& bytes) {
  fs::create_directories(dir);
  std::ofstream(dir / name, std::ios::binary) << bytes;
}

// The key decoder's input format: reads of at most 16 bytes, each after its control byte
// (length - 1, no gap).
Bytes as_reads(const Bytes& keys) {
  Bytes out;
  for (std::size_t at = 0; at < keys.size(); at += 16) {
    const Bytes read = keys.substr(at, 16);
    out += static_cast<char>(read.size() - 1);
    out += read;
  }
  return out;
}

std::vector<Bytes> key_sequences() {
  std::vector<Bytes> out;
  for (int b = 0; b < 0x80; ++b) out.push_back(Bytes(1, static_cast<char>(b)));
  for (int b = 0x20; b < 0x7F; ++b) out.push_back("\x1b" + Bytes(1, static_cast<char>(b)));
  const char* modifiers[] = {"", ";2", ";3", ";5", ";8"};
  for (const auto& k : terminal::kTildeKeys)
    for (const char* m : modifiers) out.push_back("\x1b[" + std::to_string(k.number) + m + "~");
  for (const auto& k : terminal::kLetterKeys) {
    const Bytes final(1, static_cast<char>(k.final));
    out.push_back("\x1b[" + final);
    out.push_back("\x1bO" + final);
    for (const char* m : modifiers) out.push_back("\x1b[1" + Bytes(m) + final);
  }
  for (const auto& k : terminal::kRxvtArrows) {
    out.push_back("\x1b[" + Bytes(1, static_cast<char>(k.final)));
    out.push_back("\x1bO" + Bytes(1, static_cast<char>(k.final)));
  }
  for (const auto& k : terminal::kLinuxFunctionKeys)
    out.push_back("\x1b[[" + Bytes(1, static_cast<char>(k.final)));
  for (const auto& k : terminal::kKeypadChars)
    out.push_back("\x1bO" + Bytes(1, static_cast<char>(k.final)));
  // UTF-8 of two, three and four bytes; a paste.
  out.push_back("\xc3\xa9\xe2\x94\x80\xf0\x9f\x98\x80");
  out.push_back("\x1b[200~pasted text\x1b[201~");
  return out;
}

Bytes text_of(std::span<const std::uint8_t> image) {
  const document::Image i(image);
  return Bytes(i.text().begin(), i.text().end());
}

Bytes slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

// Usage: fuzz_seeds SOURCE_DIR OUT_DIR
int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const fs::path source = argv[1];
  const fs::path out = argv[2];

  const auto sequences = key_sequences();
  Bytes all;
  for (std::size_t i = 0; i < sequences.size(); ++i) {
    write(out / "key_decoder", "key" + std::to_string(i), as_reads(sequences[i]));
    all += sequences[i];
  }
  write(out / "key_decoder", "all", as_reads(all));

  const std::pair<const char*, std::span<const std::uint8_t>> documents[] = {
      {"catalog", programs::catalog_image()}, {"purchase", programs::purchase_image()}};
  for (const auto& [name, image] : documents) {
    const Bytes doc = name;
    write(out / "image_builder", doc + "-utf8",
          Bytes(1, '\0') + slurp(source / "documents" / (doc + ".txt")));
    write(out / "image_builder", doc + "-cp437", Bytes(1, '\1') + text_of(image));
    write(out / "image_builder", doc + "-image",
          Bytes(1, '\1') + Bytes(image.begin(), image.end()));
    write(out / "appended_image", doc + "-text", slurp(source / "documents" / (doc + ".txt")));
    const auto program = kit::append_image({}, image);
    write(out / "appended_image", doc + "-appended", Bytes(program.begin(), program.end()));
    // The same text in the wide layout, as an image and as a built program.
    const auto wide =
        document::build_image_as(document::Image(image).text(), document::Layout::kWide);
    write(out / "image_builder", doc + "-wide-image",
          Bytes(1, '\3') + Bytes(wide.begin(), wide.end()));
    const auto wide_program = kit::append_image({}, wide);
    write(out / "appended_image", doc + "-wide-appended",
          Bytes(wide_program.begin(), wide_program.end()));
  }

  // Key runs: the first 3000 bytes of each document (its lines with LF), then keys of the
  // pool (indexes below its size).
  std::mt19937 random(1);
  for (const auto& [name, image] : documents) {
    Bytes text;
    for (const char c : text_of(image).substr(0, 3000))
      if (c != '\r') text += c;
    for (int run = 0; run < 4; ++run) {
      // FuzzedDataProvider takes bytes from the front and integers from the back: the
      // text first, then the keys last to first, then the length (high byte last).
      Bytes keys;
      for (int k = 0; k < 200; ++k) keys += static_cast<char>(random() % 90);
      const Bytes backwards(keys.rbegin(), keys.rend());
      const Bytes length = {static_cast<char>(text.size() & 0xFF),
                            static_cast<char>(text.size() >> 8)};
      write(out / "engine", Bytes(name) + "-" + std::to_string(run), text + backwards + length);
    }
  }

  for (int i = 0; i < 8; ++i) {
    Bytes s;
    for (int k = 0; k < 1500; ++k) s += static_cast<char>(random());
    write(out / "presenter", "random" + std::to_string(i), s);
  }
  return 0;
}
