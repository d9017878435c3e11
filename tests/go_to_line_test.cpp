// Go to line: the prompt, the line-number parser, the accepted range and the kept field.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "programs/images.h"
#include "support/engine.h"
#include "support/helpers.h"
#include "viewer/commands.h"
#include "viewer/screen_layout.h"

namespace {

using testing_support::operator+;
using testing_support::Engine;
using testing_support::repeat;
using viewer::View;
namespace keys = testing_support::keys;

const console::Key kN = keys::typed('n');

// A document of n lines, "line 1" to "line n".
std::vector<std::uint8_t> numbered(int n) {
  std::string text;
  for (int k = 1; k <= n; ++k) text += "line " + std::to_string(k) + "\n";
  return Engine::image_of(text);
}

// Runs the command on a field that already holds `cells`, ended at once with Enter,
// from top line 5 and offset 3 on a document of 30 lines.
View jump_with(const std::string& cells) {
  Engine e(numbered(30));
  e.state.view = {5, 3};
  for (std::size_t k = 0; k < cells.size(); ++k) e.state.line_field.cells[k] = cells[k];
  e.console.set_cursor({viewer::kStatusRow, 79});
  e.console.push({keys::kEnter});
  EXPECT_EQ(viewer::go_to_line(e.state, 0), viewer::Reentry::kFullRedraw);
  EXPECT_EQ(e.state.line_field.text(), cells.substr(0, cells.find('\0')));  // kept as entered
  return e.state.view;
}

TEST(GoToLine, LineNumberParser) {
  struct Case {
    std::string cells;
    std::optional<std::int16_t> top;  // nothing: abandoned, the view as it was
  };
  const Case cases[] = {
      {"1", 0},     {"12", 11},
      {"0", 0},     {"0001", 0},
      {"0000", 0},  {"   7", 6},
      {"007", 6},   {"1 2", 0},
      {"12 x", 11}, {" 1 x", 0},
      {"30", 29},   {"31", {}},
      {"9999", {}},  // the last line and one past it
      {"    ", {}}, {" ", {}},
      {"", {}},     {"1x", {}},
      {"1.", {}},   {"-1", {}},
      {"+1", {}},   {"x1", {}},
      {"12x", {}},  {std::string{'\0', '1'}, {}},  // text behind an empty cell 0 is none
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("cells \"" + c.cells + "\"");
    EXPECT_EQ(jump_with(c.cells), (View{c.top.value_or(5), 3}));
  }
}

TEST(GoToLine, PromptAndFieldOnTheStatusRow) {
  Engine e(numbered(30));
  e.run({});
  const auto shots = e.snapshots({kN, keys::kEsc});
  ASSERT_EQ(shots.size(), 3u);  // the loop, the editor, the loop again
  const auto& prompt = shots[1].screen;
  std::string row, attrs;
  for (int c = 0; c < 80; ++c) {
    row += static_cast<char>(prompt.at(viewer::kStatusRow, c).ch);
    attrs += prompt.at(viewer::kStatusRow, c).attr == 0x70   ? 'F'
             : prompt.at(viewer::kStatusRow, c).attr == 0x0F ? '.'
                                                             : '?';
  }
  EXPECT_EQ(row, "Enter line number:" + std::string(62, ' '));
  EXPECT_EQ(attrs, repeat(".", 19) + "FFFF" + repeat(".", 57));
  EXPECT_EQ(prompt.cursor(), viewer::kLineFieldOrigin);
  // Esc: the status row is back and nothing moved.
  EXPECT_EQ(e.console.row(viewer::kStatusRow).substr(0, 9), "Esc=Quit,");
  EXPECT_EQ(shots[2].view, (View{0, 0}));
}

// Shows the last text with the cursor on its first cell; overwrite typing replaces
// from cell 0, and the offset is never touched.
TEST(GoToLine, FieldKeepsItsTextAndTheOffsetStays) {
  Engine e(numbered(600));
  e.state.view.offset = 20;
  e.run(std::vector{kN} + keys::text("120") + std::vector{keys::kEnter});
  EXPECT_EQ(e.state.view, (View{119, 20}));
  EXPECT_EQ(testing_support::row_and_col(e.console), "0120,Col=021");

  const auto shots = e.snapshots(std::vector{kN} + keys::text("5") + std::vector{keys::kEnter});
  ASSERT_GE(shots.size(), 2u);
  std::string field;
  for (int c = viewer::kLineFieldOrigin.column; c < viewer::kLineFieldOrigin.column + 4; ++c)
    field += static_cast<char>(shots[1].screen.at(viewer::kStatusRow, c).ch);
  EXPECT_EQ(field, "120 ");
  EXPECT_EQ(shots[1].screen.cursor(), viewer::kLineFieldOrigin);
  EXPECT_EQ(e.state.view, (View{519, 20}));

  // A refused number stays in the field too; Esc empties it.
  e.run(std::vector{kN, keys::kHome} + keys::text("601") + std::vector{keys::kEnter});
  EXPECT_EQ(e.state.view, (View{519, 20}));
  EXPECT_EQ(e.state.line_field.text(), "601");
  e.run({kN, keys::kEsc});
  EXPECT_EQ(e.state.line_field.text(), "");
  EXPECT_EQ(e.state.view, (View{519, 20}));
}

// The last line is accepted and stands alone on row 1; one more is refused.
void expect_last_line(std::vector<std::uint8_t> image) {
  Engine e(std::move(image));
  const int lines = e.image.line_count();
  const std::string last = std::to_string(lines);
  const std::string past = std::to_string(lines + 1);
  e.run(std::vector{kN} + keys::text(past) + std::vector{keys::kEnter});
  EXPECT_EQ(e.state.view, (View{0, 0}));
  e.run(std::vector{kN, keys::kHome} + keys::text(last) + std::vector{keys::kEnter});
  EXPECT_EQ(e.state.view.top_line, lines - 1);
  EXPECT_EQ(e.console.row(viewer::kStatusRow).substr(viewer::kRowColumn, viewer::kRowDigits),
            std::string(4 - last.size(), '0') + last);
  for (int row = 2; row <= viewer::kTextBottom; ++row)
    EXPECT_EQ(e.console.row(row), std::string(80, ' ')) << row;
}

TEST(GoToLine, LastLineOfEachProgramsDocument) {
  const auto catalog = programs::catalog_image();
  const auto purchase = programs::purchase_image();
  expect_last_line({catalog.begin(), catalog.end()});
  expect_last_line({purchase.begin(), purchase.end()});
}

}  // namespace
