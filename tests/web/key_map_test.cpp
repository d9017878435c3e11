// The page's keys: key events and pastes as the PC keys the terminal gives for them.
#include "web/key_map.h"

#include <gtest/gtest.h>

#include <sstream>

#include "console/pc_keys.h"

namespace web {
namespace {

using console::Key;
using console::Scan;

// The n-th key of a block of ten F-key codes.
Key f_block(std::uint8_t first, int n) { return {static_cast<std::uint8_t>(first + n - 1), 0}; }

PageEvent key(std::string name, bool shift = false, bool ctrl = false, bool alt = false) {
  return {.text = std::move(name), .shift = shift, .ctrl = ctrl, .alt = alt};
}

TEST(KeyMap, KeyEventsAreThePcKeys) {
  const struct {
    PageEvent event;
    std::optional<Key> key;
  } cases[] = {
      {key("ArrowUp"), console::kUpKey},
      {key("PageDown"), console::kPgDnKey},
      {key("Insert"), console::kInsKey},
      {key("Delete"), console::kDeleteKey},
      {key("Backspace"), console::kBackspaceKey},
      {key("Enter"), console::kEnterKey},
      {key("Escape"), console::kEscKey},
      {key("F1"), console::function_key(1)},
      {key("F10"), console::function_key(10)},
      {key("F3", true), f_block(Scan::kShiftF1, 3)},
      {key("F10", false, true), f_block(Scan::kCtrlF1, 10)},
      {key("F2", false, false, true), f_block(Scan::kAltF1, 2)},
      {key("f"), console::typed_key('f')},
      {key("F", true), console::typed_key('F')},
      {key(" "), console::kSpaceKey},
      // A character beyond ASCII that code page 437 holds is typed without a key, as the
      // terminal reads it; one it does not hold is no key.
      {key("é"), Key{Scan::kNone, 0x82}},
      {key("€"), std::nullopt},
      // Ctrl and Alt with characters stay the browser's (copy, paste, menus).
      {key("c", false, true), std::nullopt},
      {key("v", false, true), std::nullopt},
      {key("f", false, false, true), std::nullopt},
      {key("ArrowLeft", false, true), std::nullopt},
      // Keys the viewer has no use for, and names that only look like F-keys.
      {key("Shift"), std::nullopt},
      {key("Tab"), std::nullopt},
      {key("F11"), std::nullopt},
      {key("F0"), std::nullopt},
      {key("F01"), std::nullopt},
      {key(""), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.event.text);
    EXPECT_EQ(key_for(c.event), c.key);
  }
}

// Every name the page keeps from the browser becomes a key, so no key is swallowed for
// nothing, and the F-keys and arrows are among them.
TEST(KeyMap, KeptNamesAreKeys) {
  std::istringstream names(page_key_names());
  for (std::string name; names >> name;) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(key_for(key(name)).has_value());
  }
  for (const char* name : {"F1", "F10", "ArrowDown", "PageUp", "Escape"})
    EXPECT_NE(page_key_names().find(name), std::string::npos) << name;
}

TEST(KeyMap, PasteIsTypedCharactersWithoutKeys) {
  const PageEvent paste{.kind = PageEvent::Kind::kPaste, .text = "a b\r\n\tc\x1b\x7f€é\xff"};
  const std::vector<Key> expected = {{Scan::kNone, 'a'},
                                     {Scan::kNone, ' '},
                                     {Scan::kNone, 'b'},
                                     {Scan::kNone, 'c'},
                                     {Scan::kNone, 0x82}};
  EXPECT_EQ(keys_for(paste), expected);
  EXPECT_TRUE(keys_for({.kind = PageEvent::Kind::kPaste, .text = ""}).empty());
  // A paste's text is never read as a key name.
  EXPECT_EQ(keys_for({.kind = PageEvent::Kind::kPaste, .text = "Escape"}).size(), 6u);
}

}  // namespace
}  // namespace web
