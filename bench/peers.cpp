// The peers' keys: each program's own commands for a page on, the top, a line on and back, the end.
#include "bench/peers.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

#include "publish/publish.h"

namespace bench {
namespace {

std::vector<std::string> words(std::string_view text) {
  std::vector<std::string> out;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) out.emplace_back(text.substr(at, end - at));
    at = end + 1;
  }
  return out;
}

}  // namespace

const std::vector<Peer>& peers() {
  static const std::vector<Peer> all = {
      {.name = "less",
       .program = "less",
       .arguments = words(pty::kLessOptions),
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

std::optional<std::string> on_path(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string_view dirs = path != nullptr ? path : "/usr/bin:/bin";
  while (true) {
    const std::size_t colon = dirs.find(':');
    const std::string_view dir = dirs.substr(0, colon);
    const std::string candidate = std::string(dir.empty() ? "." : dir) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    if (colon == std::string_view::npos) return std::nullopt;
    dirs.remove_prefix(colon + 1);
  }
}

bool installed(const Peer& peer) { return on_path(peer.program).has_value(); }

pty::Launch launch(const Peer& peer, const std::string& file) {
  pty::Launch how = pty::terminal_launch(on_path(peer.program).value_or(peer.program));
  how.arguments = peer.arguments;
  how.arguments.push_back(file);
  return how;
}

pty::Launch launch_on(const std::filesystem::path& dir, const std::string& name,
                      const document::Image& image, const Peer& peer) {
  const auto text = dir / (name + (peer.ansi ? ".ansi" : ".txt"));
  std::ofstream(text, std::ios::binary)
      << (peer.ansi ? publish::as_ansi(image, true) : publish::as_text(image, true));
  return launch(peer, text.string());
}

const Peer& less() { return peers().front(); }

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
