// The peers' keys: each program's own commands for a page on, the top, a line on and back, the end.
#include "bench/peers.h"

#include <cstdlib>

namespace bench {

// Holds a fixed table of programs with their start arguments and keys, and rewrites a reading
// script so that it drives one of them. The table is built on the first call and lives until the
// program ends, so references to its entries stay valid. An entry that leaves out ansi gets false
// from the struct's default.
const std::vector<Peer>& peers() {
  static const std::vector<Peer> all = {
      {.name = "less",
       .program = "less",
       .arguments = {"-R", "-S", "-#20", "-i"},
       .ansi = true,
       .page_down = " ",
       .home = "g",
       .down = "j",
       .up = "k",
       .end = "G",
       .quit = "q"},
      {.name = "most",
       .program = "most",
       .arguments = {},
       .page_down = " ",
       .home = "<",
       .down = pty::xterm::kDown,
       .up = pty::xterm::kUp,
       .end = ">",
       .quit = "Q"},
      {.name = "vim -R",
       .program = "vim",
       .arguments = {"-R", "-u", "NONE", "-i", "NONE", "-n"},
       .page_down = "\x06",  // Ctrl+F
       .home = "gg",
       .down = "j",
       .up = "k",
       .end = "G",
       .quit = ":q!\r"},
      {.name = "nano -v",
       .program = "nano",
       .arguments = {"-v", "--ignorercfiles"},
       .page_down = "\x16",  // Ctrl+V
       .home = "\x1b\\",     // Alt+backslash
       .down = "\x0e",       // Ctrl+N
       .up = "\x10",         // Ctrl+P
       .end = "\x1b/",       // Alt+slash
       .quit = "\x18"},      // Ctrl+X
      {.name = "w3m",
       .program = "w3m",
       .arguments = {"-T", "text/plain"},
       .page_down = " ",
       .home = "g",
       .down = "J",  // the page one line on
       .up = "K",
       .end = "G",
       .quit = "Q"},  // without asking
      {.name = "mcview",
       .program = "mcview",
       .arguments = {},
       .page_down = " ",
       .home = "g",
       .down = "j",
       .up = "k",
       .end = "G",
       .quit = "q"},
  };
  return all;
}

bool installed(const Peer& peer) {
  const std::string probe = "command -v '" + peer.program + "' >/dev/null 2>&1";
  // The shell's own lookup does the search, so PATH counts as it would for a typed command. The
  // probe prints nothing, and only a status of 0 means found.
  return std::system(probe.c_str()) == 0;
}

std::vector<pty::Step> peer_script(const std::vector<pty::Step>& script, const Peer& peer) {
  std::vector<pty::Step> out;
  for (const pty::Step& s : script) {
    // The pointer refers into peer, so no key is copied until it is used. A command outside these
    // six yields null.
    const std::string* key = s.command == "PgDn"   ? &peer.page_down
                             : s.command == "Home" ? &peer.home
                             : s.command == "Down" ? &peer.down
                             : s.command == "Up"   ? &peer.up
                             : s.command == "End"  ? &peer.end
                             : s.command == "Esc"  ? &peer.quit
                                                   : nullptr;
    pty::Step step{s.command, {}, {}};
    // A step without a key stays in the script with nothing to send, so the result has as many
    // steps as the input, in the same order. For less, a "PgDn" step gets the single key " ".
    if (key != nullptr && !key->empty()) step.viewer = {*key};
    out.push_back(std::move(step));
  }
  return out;
}

}  // namespace bench
