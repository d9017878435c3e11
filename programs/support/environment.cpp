// The one reader of the process's environment: getenv and the locale, nowhere else.
#include "programs/support/environment.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <initializer_list>
#include <optional>
#include <string_view>

namespace programs {
namespace {

// A variable set to something; an empty one counts as unset.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// The character set a locale's name states, as in "en_GB.UTF-8@euro"; none when the name
// leaves it to the locale's own files.
std::optional<std::string> stated_character_set(std::string_view name) {
  if (name == "C" || name == "POSIX") return "ANSI_X3.4-1968";  // what nl_langinfo names
  const auto dot = name.find('.');
  if (dot == std::string_view::npos || name.find('/') != std::string_view::npos)
    return std::nullopt;
  const std::string_view codeset = name.substr(dot + 1, name.find('@', dot) - dot - 1);
  if (codeset.empty()) return std::nullopt;
  return std::string(codeset);
}

std::string character_set() {
  // The name that decides LC_CTYPE, as the C library picks it.
  const char* name = nullptr;
  for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"})
    if ((name = variable(v)) != nullptr) break;
  if (name == nullptr) return "ANSI_X3.4-1968";  // the C locale
  // Most names state it: read from the name, the start loads no locale files and runs none
  // of the C library's locale loading, about 150 KB of a run's peak memory.
  if (auto stated = stated_character_set(name)) return *std::move(stated);
  // A locale object of our own: the same answer as setlocale(LC_ALL, "") and
  // nl_langinfo(CODESET), without changing how the rest of the program treats text.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale != static_cast<locale_t>(nullptr)) {
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
  }
  // Not installed: the name is all there is to go by.
  return name;
}

}  // namespace

ProcessEnvironment read_environment() {
  ProcessEnvironment e;
  if (const char* v = variable("TERM")) e.terminal.term = v;
  if (const char* v = variable("COLORTERM")) e.terminal.colorterm = v;
  e.terminal.no_color = variable("NO_COLOR") != nullptr;
  e.terminal.inside_tmux = variable("TMUX") != nullptr;
  e.character_set = character_set();
  for (int n = 1; n <= 3; ++n) {
    const std::string name = "LPT" + std::to_string(n);
    if (const char* queue = variable(name.c_str())) e.printer_queues.at(n - 1) = queue;
  }
  return e;
}

}  // namespace programs
