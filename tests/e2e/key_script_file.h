// The key scripts the terminal and browser tests share, read from key_scripts.txt.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "console/key.h"

namespace e2e {

struct KeyScript {
  std::string name;
  std::vector<console::Key> keys;
};

struct KeyScripts {
  std::vector<KeyScript> scripts;
  std::string error;  // the first line that could not be read, empty when all were
};

// Reads the scripts of a key script file's text (its format is described at its top).
// Bracketed keys are played like the others: only the browser leaves them out.
KeyScripts parse_key_scripts(std::string_view text);

// One script of tests/e2e/key_scripts.txt, read once. A script the file lacks, or a file
// that cannot be read, gives no keys and the reason in `error`, for the test to report.
struct SharedScript {
  KeyScript script;
  std::string error;
};
SharedScript shared_key_script(const std::string& name);

}  // namespace e2e
