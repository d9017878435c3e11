// The one reader of the process's environment: getenv and the locale, nowhere else.
#include "programs/support/environment.h"

#include <langinfo.h>
#include <locale.h>

#include <cstdlib>
#include <initializer_list>

namespace programs {
namespace {

// A variable set to something; an empty one counts as unset.
const char* variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

std::string character_set() {
  // A locale object of our own: the same answer as setlocale(LC_ALL, "") and
  // nl_langinfo(CODESET), without changing how the rest of the program treats text.
  const locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale != static_cast<locale_t>(nullptr)) {
    std::string codeset = nl_langinfo_l(CODESET, locale);
    freelocale(locale);
    return codeset;
  }
  for (const char* name : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    if (const char* value = variable(name)) return value;
  }
  return "";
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
