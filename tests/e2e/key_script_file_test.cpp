// Key script files: names, counts, typed text, control characters and brackets, and lines refused.
#include "e2e/key_script_file.h"

#include <gtest/gtest.h>

#include "support/helpers.h"

namespace e2e {
namespace {

namespace k = testing_support::keys;
using testing_support::Keys;
using testing_support::operator+;

TEST(KeyScriptFile, ReadsEveryKindOfKey) {
  // Besides the keys, the text has a comment, an empty line, a CR LF ending, and blanks before and
  // after a name, none of which may show up in the result.
  const KeyScripts read = parse_key_scripts(
      "# a comment\n"
      "\n"
      "first: ArrowDown*3 F10 n \"4x\" [ f control:2B/1C Enter ] Escape\r\n"
      "  second :PageUp\n");
  ASSERT_EQ(read.error, "");
  // An ASSERT, because the checks below index both scripts.
  ASSERT_EQ(read.scripts.size(), 2u);
  EXPECT_EQ(read.scripts[0].name, "first");
  // The count unfolds into three Downs, the quoted text into one key per character, and the
  // bracketed keys stay in their place while the brackets add nothing.
  const Keys want = Keys{k::kDown, k::kDown, k::kDown, k::f(10), k::typed('n')} + k::text("4x") +
                    Keys{k::typed('f'), {0x2B, 0x1C}, k::kEnter, k::kEsc};
  EXPECT_EQ(read.scripts[0].keys, want);
  EXPECT_EQ(read.scripts[1].name, "second");
  EXPECT_EQ(read.scripts[1].keys, Keys{k::kPgUp});
}

// A line the reader cannot take whole is an error naming it, never a script with keys
// quietly left out.
TEST(KeyScriptFile, RefusesWhatIsNotAKey) {
  // The cases cover unknown names, bad counts, an unclosed quote, half or out-of-range control
  // codes, unbalanced and nested brackets, and lines that lack a name or keys.
  const struct {
    const char* line;
    const char* error;
  } kCases[] = {
      {"s: Down", "line 2: \"Down\" is not a key"},
      {"s: ArrowDown*0", "line 2: \"ArrowDown*0\" is not a key"},
      {"s: ArrowDown*x", "line 2: \"ArrowDown*x\" is not a key"},
      {"s: \"open", "line 2: \"\"open\" is not a key"},
      {"s: control:2B", "line 2: \"control:2B\" is not a key"},
      {"s: control:2B/41", "line 2: \"control:2B/41\" is not a key"},
      {"s: [ f", "line 2: a bracket left open"},
      {"s: ] f", "line 2: a bracket out of place"},
      {"s: [ [ f ] ]", "line 2: a bracket out of place"},
      {"ArrowDown ArrowUp", "line 2: no \"name:\" before the keys"},
      {": ArrowDown", "line 2: a script without a name"},
      {"s:", "line 2: s has no keys"},
  };
  for (const auto& c : kCases) {
    const KeyScripts read = parse_key_scripts(std::string("ok: Enter\n") + c.line + "\n");
    EXPECT_EQ(read.error, c.error) << c.line;
  }
}

}  // namespace
}  // namespace e2e
