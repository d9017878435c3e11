// Key script files: a name and its keys on each line, keys by their KeyboardEvent names.
#include "e2e/key_script_file.h"

#include <charconv>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>

#include "support/script_console.h"

namespace e2e {
namespace {

namespace k = testing_support::keys;
using Keys = std::vector<console::Key>;

// The key table is asked first, so a single character counts as typed only when it is not itself a
// key's name. The size test keeps an unknown word such as "Down" from passing as its first letter,
// and the range leaves out space and DEL.
std::optional<console::Key> named_key(std::string_view name) {
  if (const auto key = k::named(name)) return key;
  if (name.size() == 1 && name[0] > 0x20 && name[0] < 0x7F) return k::typed(name[0]);
  return std::nullopt;
}

std::optional<int> number(std::string_view digits, int base) {
  int value = 0;
  const auto [end, error] =
      std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // from_chars stops at the first character it cannot use and reports no error for what it has
  // read: "3x" gives 3 with `end` at the x. Comparing `end` with the end of the digits refuses
  // such a tail.
  if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size())
    return std::nullopt;
  return value;
}

// The keys of one token, or nothing when it is not a key.
std::optional<Keys> token_keys(std::string_view token) {
  // Quoted text is taken before the star is looked for, so a * inside quotes is typed and not read
  // as a count. The size test keeps a lone quote from serving as both the opening and the closing
  // one.
  if (token.size() >= 2 && token.front() == '"' && token.back() == '"')
    return k::text(token.substr(1, token.size() - 2));
  if (token.starts_with("control:")) {
    const auto codes = token.substr(8);
    const auto slash = codes.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    const auto scan = number(codes.substr(0, slash), 16);
    const auto ch = number(codes.substr(slash + 1), 16);
    // The casts below would cut a larger value to its low byte. Only control characters pass:
    // 2B/1C is accepted, 2B/41 is not.
    if (!scan || !ch || *scan > 0xFF || *ch >= 0x20) return std::nullopt;
    return Keys{{static_cast<std::uint8_t>(*scan), static_cast<std::uint8_t>(*ch)}};
  }
  const auto star = token.find('*');
  // Without a star `star` is npos, and substr then takes the whole token.
  const auto key = named_key(token.substr(0, star));
  if (!key) return std::nullopt;
  if (star == std::string_view::npos) return Keys{*key};
  const auto times = number(token.substr(star + 1), 10);
  // A count of 0 is refused, since it would drop the key without a word.
  if (!times || *times < 1) return std::nullopt;
  // Parentheses choose the constructor with a count and a value: ArrowDown*3 becomes three equal
  // keys.
  return Keys(static_cast<std::size_t>(*times), *key);
}

std::string trimmed(const std::string& s) {
  // The carriage return is in the set because getline leaves it on lines that end in CR LF.
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

KeyScripts parse_key_scripts(std::string_view text) {
  KeyScripts out;
  std::istringstream lines{std::string(text)};
  std::string line;
  // Counting in the loop header includes the blank and comment lines skipped by `continue`, so the
  // number matches the line in the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    line = trimmed(line);
    if (line.empty() || line.front() == '#') continue;
    // The result still holds the scripts read before the bad line, so a caller has to look at
    // `error` first.
    const auto fail = [&](const std::string& why) {
      out.error = "line " + std::to_string(number) + ": " + why;
      return out;
    };
    // The first colon ends the name; later ones, as in control:2B/1C, belong to the keys.
    const auto colon = line.find(':');
    if (colon == std::string::npos) return fail("no \"name:\" before the keys");
    KeyScript script{trimmed(line.substr(0, colon)), {}};
    if (script.name.empty()) return fail("a script without a name");
    // Tokens end at white space, so brackets must stand apart from the keys and quoted text cannot
    // contain a space.
    std::istringstream tokens(line.substr(colon + 1));
    int depth = 0;
    for (std::string token; tokens >> token;) {
      if (token == "[" || token == "]") {
        // The depth may only be 0 or 1: a leading ] gives -1 and a second [ gives 2, and both are
        // refused.
        depth += token == "[" ? 1 : -1;
        if (depth < 0 || depth > 1) return fail("a bracket out of place");
        continue;
      }
      const auto keys = token_keys(token);
      if (!keys) return fail("\"" + token + "\" is not a key");
      script.keys.insert(script.keys.end(), keys->begin(), keys->end());
    }
    if (depth != 0) return fail("a bracket left open");
    if (script.keys.empty()) return fail(script.name + " has no keys");
    out.scripts.push_back(std::move(script));
  }
  return out;
}

SharedScript shared_key_script(const std::string& name) {
  // The static is filled on the first call, and a failed read is kept just like a good one.
  static const KeyScripts kFile = [] {
    std::ifstream in(TEST_SOURCE_DIR "/e2e/key_scripts.txt", std::ios::binary);
    if (!in) return KeyScripts{{}, "cannot read " TEST_SOURCE_DIR "/e2e/key_scripts.txt"};
    std::ostringstream text;
    text << in.rdbuf();
    return parse_key_scripts(text.str());
  }();
  // One bad line fails every request, even for a script that was read before it.
  if (!kFile.error.empty()) return {{name, {}}, "key_scripts.txt, " + kFile.error};
  // If two scripts share a name, the first is returned.
  for (const auto& script : kFile.scripts)
    if (script.name == name) return {script, {}};
  return {{name, {}}, "key_scripts.txt holds no script " + name};
}

}  // namespace e2e
