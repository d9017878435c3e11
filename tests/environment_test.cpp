// The process's environment as the programs read it: the locale's character set from the
// variables that decide it, most often from the locale's name alone.
#include "programs/support/environment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "terminal/presenter.h"

namespace {

// The three locale variables for one test, put back as they were afterwards.
class LocaleVariables {
 public:
  LocaleVariables() {
    for (int i = 0; i < 3; ++i) {
      if (const char* v = std::getenv(kNames[i])) saved_[i] = v;
      unsetenv(kNames[i]);
    }
  }
  ~LocaleVariables() {
    for (int i = 0; i < 3; ++i) {
      if (saved_[i])
        setenv(kNames[i], saved_[i]->c_str(), 1);
      else
        unsetenv(kNames[i]);
    }
  }
  LocaleVariables(const LocaleVariables&) = delete;
  LocaleVariables& operator=(const LocaleVariables&) = delete;

  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};

 private:
  std::optional<std::string> saved_[3];
};

TEST(Environment, CharacterSetFromTheVariableThatDecidesIt) {
  const struct {
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    std::string character_set;
    terminal::GlyphMode glyphs;
  } cases[] = {
      {nullptr, nullptr, nullptr, "ANSI_X3.4-1968", terminal::GlyphMode::kAscii},
      {nullptr, nullptr, "C.UTF-8", "UTF-8", terminal::GlyphMode::kUtf8},
      {nullptr, nullptr, "en_GB.UTF-8@euro", "UTF-8", terminal::GlyphMode::kUtf8},
      {"de_DE.utf8", nullptr, "C", "utf8", terminal::GlyphMode::kUtf8},
      {nullptr, nullptr, "ja_JP.eucJP", "eucJP", terminal::GlyphMode::kAscii},
      {nullptr, nullptr, "POSIX", "ANSI_X3.4-1968", terminal::GlyphMode::kAscii},
      // LC_CTYPE decides over LANG, and an empty variable counts as unset.
      {"", "C", "C.UTF-8", "ANSI_X3.4-1968", terminal::GlyphMode::kAscii},
      // A name that leaves the character set to the locale's files, which are not there:
      // the name is all there is to go by.
      {nullptr, nullptr, "xx_YY", "xx_YY", terminal::GlyphMode::kAscii},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.lc_all ? c.lc_all : "-") + " " + (c.lc_ctype ? c.lc_ctype : "-") +
                 " " + (c.lang ? c.lang : "-"));
    const LocaleVariables restored;
    const char* values[3] = {c.lc_all, c.lc_ctype, c.lang};
    for (int i = 0; i < 3; ++i)
      if (values[i] != nullptr) setenv(LocaleVariables::kNames[i], values[i], 1);
    const std::string character_set = programs::read_environment().character_set;
    EXPECT_EQ(character_set, c.character_set);
    EXPECT_EQ(terminal::glyph_mode_for(character_set), c.glyphs);
  }
}

}  // namespace
