// The way a user abandons a write that does not get through: Esc, watched through the keyboard's
// owner.
#pragma once

namespace devices {

// The service never reads the keyboard itself: whoever owns it (the terminal console)
// gives a descriptor to wait on and says whether what came was an Esc. Keys other than
// Esc stay with the owner, in their order, for the viewer to read afterwards.
class WriteCancel {
 public:
  virtual ~WriteCancel() = default;
  // Readable when a key may have come.
  virtual int wait_fd() const = 0;
  // Takes in what the keyboard sent; true once for each Esc, and when no key can come
  // any more (the terminal hung up), so a write never waits on a dead keyboard.
  virtual bool escape_pressed() = 0;
};

}  // namespace devices
