// The benchmark's peers: other programs that show a text on a terminal, and their keys.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "document/image.h"
#include "pty/key_script.h"
#include "pty/reading_run.h"

namespace bench {

// A program read beside the viewer: how it is started on a text file, and its keys for
// each command of the reading script (empty where it has none).
struct Peer {
  std::string name;
  std::string program;                 // looked up on PATH
  std::vector<std::string> arguments;  // before the file's name
  bool ansi = false;                   // shows SGR colours, so it reads the ANSI text
  std::string page_down, home, down, up, end, quit;
};

// less, most, vim -R, nano -v, w3m and mc's viewer, in that order.
const std::vector<Peer>& peers();

// Where a program of that name is on PATH, as a shell would find it; nothing when it is not.
std::optional<std::string> on_path(const std::string& name);
// Whether the peer's program is installed.
bool installed(const Peer& peer);
// The peer on `file`, started directly with its arguments, in the terminal the viewer gets.
pty::Launch launch(const Peer& peer, const std::string& file);
// The peer on the document as the viewer shows it, started directly as the viewer is: the
// text (with its colours for a peer that shows them) written to `dir` as NAME.ansi or
// NAME.txt, which must outlive the run.
pty::Launch launch_on(const std::filesystem::path& dir, const std::string& name,
                      const document::Image& image, const Peer& peer);
// less, as peers() has it.
const Peer& less();

// The reading script with the peer's keys in place of the viewer's.
std::vector<pty::Step> peer_script(const std::vector<pty::Step>& script, const Peer& peer);

}  // namespace bench
