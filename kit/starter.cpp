// The starter document of `pagekit new`: a menu as its first screen and three sections.
#include "kit/starter.h"

namespace kit {

// Hands out the sample text as a view of one string literal, which lives as long as the program,
// so a caller may keep the view without copying or freeing anything. The text demonstrates the
// very markup it explains, so its wording and its codes have to change together.
std::string_view starter_document() {
  return R"(~07
~1F Your document, in the viewer's markup                                         ~07

  Press the key of a section:

      ~0EF1~07   What the viewer shows
      ~0EF2~07   Colours
      ~0EF3~07   Labels and tildes

  Home comes back to this menu; Esc leaves the viewer.

  Write your own text over this one, then check it with
      pagekit check FILE
  and see it with
      pagekit view FILE









~#1
~1F What the viewer shows                                                         ~07

  Each line of the text is one row of the screen, 80 cells wide. A row is
  read as written: blanks stay blanks, and a line longer than 80 cells is
  seen by moving sideways with the arrow keys.

  The viewer scrolls with the arrow keys, PgUp and PgDn, finds a text with
  F and goes to a line with N.















~#2
~1F Colours                                                                       ~07

  A colour code is a tilde and two hexadecimal digits, the background first
  and the text second. It shows nothing and colours what follows, on this
  line and the next, until the next colour code:

      ~~4E gives ~4Eyellow on red~07 and ~~07 comes back to ~07grey on black.

  Begin the document with a line holding only ~~07, as this one does: a
  first line that starts with another colour code fills the whole window
  with that colour.












~#3
~1F Labels and tildes                                                             ~07

  A label marker is a tilde, a hash sign and a digit, at the start of a
  line: ~~#1 is the place F1 jumps to, ~~#2 is F2's, and so on up to ~~#0
  for F10. The marker itself shows nothing.

  Two tildes show one: ~~~~ gives ~~. A tilde before anything else shows as
  itself, and the check warns of it.

)";
}

}  // namespace kit
