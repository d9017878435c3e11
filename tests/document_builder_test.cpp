// The document builder shared by the generator and the kit: conversion, errors, warnings,
// limits and figures, and the generator's error lines.
#include "document/document_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "console/cp437.h"
#include "document/image_builder.h"
#include "programs/images.h"
#include "support/temp_dir.h"

namespace {

using document::Severity;

document::BuiltDocument build(std::string_view text) {
  return document::build_document(text, console::from_unicode);
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string listing(const document::BuiltDocument& built) {
  std::string out;
  for (const auto& f : built.findings) {
    out += std::to_string(f.line) + ':' + std::to_string(f.column) +
           (f.severity == Severity::kError ? ": error: " : ": warning: ") + f.message + '\n';
  }
  return out;
}

// A text and the one finding it must give: where, in characters of the line, and what.
struct FindingCase {
  std::string text;
  int line;
  int column;
  std::string_view says;
};

// The first finding of `built` has `severity`, the case's place and its words; an error
// leaves no image, a warning the image built.
void expect_finding(const document::BuiltDocument& built, Severity severity, const FindingCase& c) {
  ASSERT_FALSE(built.findings.empty());
  const auto& f = built.findings.front();
  EXPECT_EQ(f.severity, severity);
  EXPECT_EQ(f.line, c.line);
  EXPECT_EQ(f.column, c.column);
  EXPECT_NE(f.message.find(c.says), std::string::npos) << f.message;
  EXPECT_EQ(built.image.empty(), severity == Severity::kError);
}

TEST(DocumentBuilder, LfAndCrLfTextsGiveTheSameImage) {
  const auto expected = document::build_image(bytes("~07\r\n\xC9\xCD \xE0\xF9\r\n\r\n"));
  for (const auto text :
       {std::string_view("~07\n\xe2\x95\x94\xe2\x95\x90 \xce\xb1\xe2\x88\x99\n\n"),
        std::string_view("~07\r\n\xe2\x95\x94\xe2\x95\x90 \xce\xb1\xe2\x88\x99\r\n\n")}) {
    const auto built = build(text);
    EXPECT_EQ(built.image, expected);
    EXPECT_EQ(listing(built), "");
    EXPECT_EQ(built.figures.text_bytes, 14u);
    EXPECT_EQ(built.figures.lines, 3);
    EXPECT_EQ(built.figures.colour_codes, 1);
  }
}

// Each broken text gives one error, placed in characters of the line as written.
TEST(DocumentBuilder, ErrorsNameWhatAndWhere) {
  const FindingCase cases[] = {
      {"ok\nab\xe2\x82\xac\n", 2, 3,
       "character U+20AC EURO SIGN '\xe2\x82\xac' is not in code page 437; write \"EUR\" instead"},
      {"\xe2\x99\xaa\n", 1, 1, "U+266A '\xe2\x99\xaa' is code page 437 byte 0x0D, the CR"},
      {"ab\xe2\x97\x99\n", 1, 3, "U+25D9 '\xe2\x97\x99' is code page 437 byte 0x0A, the LF"},
      {"\xc3\xa9\x01x\n", 1, 2, "U+0001 (a control character)"},  // the é is one column
      {"\xe2\x80\xae\n", 1, 1, "U+202E (a control character)"},   // never shown raw
      {"ab\xef\xbb\xbf\n", 1, 3, "U+FEFF (a byte order mark)"},   // only a leading one is skipped
      {"a\rb\n", 1, 2, "a CR that ends no line"},
      {"ab\r", 1, 3, "a CR that ends no line"},
      {"a\xc3\n", 1, 2, "malformed UTF-8 at byte 0xC3"},
      {"\xc0\xaf\n", 1, 1, "malformed UTF-8 at byte 0xC0"},  // an overlong form
      {"", 1, 1, "the document is empty"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    expect_finding(build(c.text), Severity::kError, c);
  }
}

// The viewer's places in a line are signed 16-bit: the longest line they reach builds, one
// character more is an error where it passes (a jump there would wrap the horizontal offset).
TEST(DocumentBuilder, ALineEndsWhereTheViewersOffsetsReach) {
  const auto longest = build(std::string(32767, 'x') + "\n");
  EXPECT_FALSE(longest.has_errors());
  EXPECT_FALSE(longest.image.empty());
  const auto longer = build(std::string(32768, 'x') + "\n");
  EXPECT_TRUE(longer.image.empty());
  EXPECT_NE(listing(longer).find("1:32768: error: the line passes 32767 characters here"),
            std::string::npos)
      << listing(longer);
}

// Code page 437 draws 0x0D and 0x0A as glyphs, but they are the image's line ends: an
// author's note and inverse circle stay errors on their own line, never a line break.
TEST(DocumentBuilder, LineStructureGlyphsNeverBreakTheLine) {
  const auto built = build("first\ntwo \xe2\x99\xaa\xe2\x97\x99 lines\nlast\n");
  EXPECT_EQ(listing(built),
            "2:5: error: character U+266A '\xe2\x99\xaa' is code page 437 byte 0x0D, the CR that "
            "structures lines in the image; no document can show it\n"
            "2:6: error: character U+25D9 '\xe2\x97\x99' is code page 437 byte 0x0A, the LF that "
            "structures lines in the image; no document can show it\n");
  EXPECT_EQ(built.figures.lines, 3);
  EXPECT_TRUE(built.image.empty());
}

TEST(DocumentBuilder, WarningsLeaveTheImageBuilt) {
  const std::string wide = std::string(80, 'a') + "b\n";
  std::string wide_accents = "x~70";
  for (int i = 0; i < 80; ++i) wide_accents += "\xc3\xa9";
  wide_accents += "x\n";
  const FindingCase cases[] = {
      {wide, 1, 81, "wider than the 80 cells a row shows"},
      {wide_accents, 1, 84, "wider than the 80 cells"},  // markup and accents: characters
      {std::string(80, 'a') + "~1F \n", 1, 81, "colour code '~1F' lies past the 80 cells"},
      {"a~G\n", 1, 2, "'~' starts no markup and shows as itself"},
      {"~1G\n", 1, 1, "'~' before a single hexadecimal digit vanishes"},
      {"~#\n", 1, 1, "label marker '~#' has no label character"},
      {"~#x\n", 1, 1, "label marker for 'x': no key reaches it"},
      {"~#1\nz\n~#1\n", 3, 1, "a second label marker for '1' (the first is on line 1)"},
      {"ab~#2\n", 1, 3, "label marker for '2' is not at the line's start"},
      {"x~77x\n", 1, 2, "colour code '~77' draws text in the colour of its background"},
      // The blink bit is no part of the background's colour.
      {"x~91x\n", 1, 2, "colour code '~91' draws text in the colour of its background"},
      {" ~#2\n", 1, 2,
       "label marker for '2' is not at the line's start: its key shows the line "
       "moved sideways by 1 column"},
      {"~70 Banner\n", 1, 1,
       "the document starts with colour code '~70': the viewer clears its whole window in that "
       "colour at start and on Home, so every blank cell shows it; to colour only this text, "
       "begin the document with a line holding only '~07'"},
      {"ab", 1, 3, "the last line has no line end"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto built = build(c.text);
    EXPECT_EQ(built.findings.size(), 1u) << listing(built);
    expect_finding(built, Severity::kWarning, c);
  }
  // Blanks past the edge hide nothing; a line without its LF is ended as any other.
  EXPECT_EQ(listing(build(std::string(80, 'a') + "   \n")), "");
  // Dark grey on black blinks but shows; a start in 0x07, or a colour code later, is no warning.
  EXPECT_EQ(listing(build("x~88x\n")), "");
  EXPECT_EQ(listing(build("~07\n~70 Banner~07\n")), "");
  EXPECT_EQ(listing(build("~07 plain\n")), "");
  EXPECT_EQ(build("ab").image, build("ab\n").image);
}

// Columns and characters as an editor shows them: no byte order mark, letters composed, tabs
// expanded to stops 8 columns apart.
TEST(DocumentBuilder, ReadsTheTextAsAnEditorShowsIt) {
  const struct {
    std::string_view name;
    std::string text;
    std::string same_as;
  } cases[] = {
      {"byte order mark", "\xef\xbb\xbf~07ab\n", "~07ab\n"},
      {"combining accent",
       "caf"
       "e\xcc\x81\n",
       "caf\xc3\xa9\n"},
      {"tab", "a\tb\n12345678\tc\n", "a       b\n12345678        c\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto built = build(c.text);
    EXPECT_EQ(listing(built), "");
    EXPECT_EQ(built.image, build(c.same_as).image);
  }
  // What follows is placed in the columns an editor shows.
  const FindingCase placed[] = {
      {"\xef\xbb\xbf"
       "ab\xe2\x82\xac\n",
       1, 3, "U+20AC"},
      {"e\xcc\x81x\xe2\x82\xac\n", 1, 3, "U+20AC"},
      {"\t\xe2\x82\xac\n", 1, 9, "U+20AC"},
      {"ab\t~G\n", 1, 9, "'~' starts no markup"},
  };
  for (const auto& c : placed) {
    SCOPED_TRACE(c.text);
    const auto built = build(c.text);
    ASSERT_FALSE(built.findings.empty());
    const auto& f = built.findings.front();
    EXPECT_EQ(f.column, c.column);
    EXPECT_NE(f.message.find(c.says), std::string::npos) << f.message;
  }
}

// A character code page 437 lacks is named, and a look-alike suggested where one exists.
TEST(DocumentBuilder, NamesAMissingCharacterAndSuggestsALookAlike) {
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {"\xe2\x80\x99",
       "character U+2019 RIGHT SINGLE QUOTATION MARK '\xe2\x80\x99' is not in "
       "code page 437; write \"'\" instead"},
      {"\xe2\x80\x94",
       "character U+2014 EM DASH '\xe2\x80\x94' is not in code page 437; write "
       "\"--\" instead"},
      {"\xc5\x91", "character U+0151 '\xc5\x91' is not in code page 437; write \"o\" instead"},
      {"\xef\xac\x81",
       "character U+FB01 '\xef\xac\x81' is not in code page 437; write \"fi\" "
       "instead"},
      {"\xe2\x80\x8b",
       "character U+200B ZERO WIDTH SPACE is not in code page 437; it shows "
       "nothing: delete it"},
      {"\xce\xbb", "character U+03BB '\xce\xbb' is not in code page 437"},  // nothing looks like it
      {"\xcb\x9c",
       "character U+02DC SMALL TILDE '\xcb\x9c' is not in code page 437; write \"~~\" "
       "instead"},  // as markup writes a tilde
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto built = build(c.text + "\n");
    ASSERT_EQ(built.findings.size(), 1u) << listing(built);
    EXPECT_EQ(built.findings[0].message, c.message);
  }
}

TEST(DocumentBuilder, NamesTheSizeLimitAndByHowMuch) {
  // Lines of 10 characters take 12 bytes of text and 2 of the table: 4680 fit in 65535, the
  // limit of the 16-bit images the programs' generator keeps to.
  const auto build16 = [](std::string_view text) {
    return document::build_document(text, console::from_unicode, document::Layouts::k16BitOnly);
  };
  std::string text;
  for (int i = 0; i < 4680; ++i) text += "0123456789\n";
  EXPECT_FALSE(build16(text).image.empty());
  text += "0123456789\n";
  const auto built = build16(text);
  EXPECT_EQ(listing(built),
            "4681:1: error: the text passes the image's limit here: text and line table need "
            "65536 bytes of the 65535 that 16-bit positions reach, 1 over; shorten or split the "
            "document\n");
  EXPECT_TRUE(built.image.empty());
}

TEST(DocumentBuilder, TenThousandLinesAreAnErrorForGoToLineTakesFourDigits) {
  const auto built = build(std::string(10000, '\n'));
  ASSERT_EQ(built.findings.size(), 1u);
  EXPECT_EQ(built.findings[0].severity, Severity::kError);
  EXPECT_EQ(built.findings[0].line, 10000);
  EXPECT_NE(built.findings[0].message.find("go to line"), std::string::npos);
  EXPECT_TRUE(built.image.empty());
  EXPECT_TRUE(build(std::string(9999, '\n')).findings.empty());
}

// The two programs' documents build to exactly the images compiled into them.
TEST(DocumentBuilder, TheProgramsDocumentsAndTheirFigures) {
  const auto catalogue = build(read_file(TEST_SOURCE_DIR "/../documents/catalog.txt"));
  const auto embedded = programs::catalog_image();
  EXPECT_EQ(catalogue.image, std::vector<std::uint8_t>(embedded.begin(), embedded.end()));
  EXPECT_EQ(catalogue.figures.labels, "4162389705");
  EXPECT_EQ(catalogue.figures.colour_codes, 37);
  EXPECT_EQ(catalogue.figures.lines, 409);
  EXPECT_EQ(catalogue.figures.text_bytes, 20309u);
  // The one line with a cell past the edge, there on purpose for the sideways move.
  ASSERT_EQ(catalogue.findings.size(), 1u) << listing(catalogue);
  EXPECT_NE(catalogue.findings[0].message.find("wider"), std::string::npos);

  const auto order_form = build(read_file(TEST_SOURCE_DIR "/../documents/purchase.txt"));
  const auto form = programs::purchase_image();
  EXPECT_EQ(order_form.image, std::vector<std::uint8_t>(form.begin(), form.end()));
  EXPECT_EQ(listing(order_form), "");
}

// The generator stops the build with one `file:line:column: error:` line per error and
// writes no output; warnings are left to the kit.
TEST(Docgen, ErrorLinesNameFileLineAndColumn) {
  testing_support::TempDir dir;
  const std::string input = (dir.path() / "notes.txt").string();
  const std::string output = (dir.path() / "notes.cpp").string();
  const std::string err = (dir.path() / "err").string();
  std::ofstream(input) << "fine ~\ntwo \xe2\x99\xaa\xe2\x97\x99 lines\n";
  const std::string command =
      std::string(DOCGEN_PATH) + " " + input + " " + output + " notes_image 2> " + err;
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(read_file(err),
            input +
                ":2:5: error: character U+266A '\xe2\x99\xaa' is code page 437 byte 0x0D, the "
                "CR that structures lines in the image; no document can show it\n" +
                input +
                ":2:6: error: character U+25D9 '\xe2\x97\x99' is code page 437 byte "
                "0x0A, the LF that structures lines in the image; no document can show "
                "it\n");
  EXPECT_FALSE(std::filesystem::exists(output));

  std::ofstream(input) << "fine ~\n";  // a warning only: the image is written
  EXPECT_EQ(std::system(command.c_str()), 0);
  EXPECT_EQ(read_file(err), "");
  EXPECT_NE(read_file(output).find("notes_image()"), std::string::npos);
}

}  // namespace
