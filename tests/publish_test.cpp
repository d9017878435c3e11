// The document published: text and ANSI as a reader sees the lines, and the web page's structure.
#include "publish/publish.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "document/image.h"
#include "programs/images.h"
#include "support/engine.h"
#include "support/temp_dir.h"

namespace {

using testing_support::Engine;

std::string text_of(std::string_view lf_text, bool utf8 = true) {
  const auto bytes = Engine::image_of(lf_text);
  return publish::as_text(document::Image(bytes), utf8);
}

std::string ansi_of(std::string_view lf_text) {
  const auto bytes = Engine::image_of(lf_text);
  return publish::as_ansi(document::Image(bytes), true);
}

std::string html_of(std::string_view lf_text, std::string_view title = "Guide") {
  const auto bytes = Engine::image_of(lf_text);
  return publish::as_html(document::Image(bytes), title);
}

TEST(PublishText, ShowsWhatTheRendererShowsLineByLine) {
  // Colour codes and markers vanish, "~~" is one tilde, a lone tilde and a tilde before one
  // digit behave as the renderer has them, and trailing blanks go even in a colour.
  EXPECT_EQ(text_of("~1Fab~#1cd  \n~~#1 ~G ~1G\n~70    \n\n"), "abcd\n~#1 ~G 1G\n\n\n");
}

TEST(PublishText, GlyphsAsUtf8OrAsciiLookAlikes) {
  EXPECT_EQ(text_of("\xC9\xCD\xBB \x82t\x82\n"), "\u2554\u2550\u2557 \u00e9t\u00e9\n");
  EXPECT_EQ(text_of("\xC9\xCD\xBB \x82t\x82\n", false), "+-+ ete\n");
  // 0xFF and 0x00 show as blanks, so at a line's end they are dropped too.
  EXPECT_EQ(text_of(std::string("a\xFF\0\n", 4)), "a\n");
}

TEST(PublishAnsi, EachLineStartsFromTheColourInForceAndEndsWithAReset) {
  EXPECT_EQ(ansi_of("~1Fab\ncd\n~07ef\n"),
            "\x1b[97;44mab\x1b[m\n"
            "\x1b[97;44mcd\x1b[m\n"
            "ef\n");
}

TEST(PublishAnsi, ChangesColourOnlyWhereAGlyphNeedsIt) {
  // A colour code at the line's end costs nothing on that line; blanks on a coloured background
  // stay, as a pager shows them, while those on black go.
  EXPECT_EQ(ansi_of("x~0E\ny~70  \nz~07   \n"),
            "x\n"
            "\x1b[93;40my\x1b[30;47m  \x1b[m\n"
            "\x1b[30;47mz\x1b[m\n");
}

TEST(PublishHtml, LabelsAreAnchorsAndKeyNamesLinkToThem) {
  const std::string page = html_of("Press F1 or F10, not F11 or XF1.\n~#1One\n~#1Again\n~#0Ten\n");
  EXPECT_NE(page.find("\n<a id=\"label-1\"></a><span class=\"a07\">One</span>\n"),
            std::string::npos)
      << page;
  EXPECT_NE(page.find("\n<a id=\"label-0\"></a><span class=\"a07\">Ten</span>\n"),
            std::string::npos)
      << page;
  // Only the first marker of a label is its anchor, as a key's first jump goes there.
  EXPECT_EQ(page.find("id=\"label-1\"", page.find("id=\"label-1\"") + 1), std::string::npos);
  EXPECT_NE(page.find("href=\"#label-1\">F1</a>"), std::string::npos) << page;
  EXPECT_NE(page.find("href=\"#label-0\">F10</a>"), std::string::npos) << page;
  EXPECT_EQ(page.find(">F11</a>"), std::string::npos) << page;
  EXPECT_EQ(page.find(">XF1"), std::string::npos);
}

TEST(PublishHtml, EscapesTextAndTitleAndUsesTheVgaColours) {
  const std::string page = html_of("~1F<b>&\"x\"\n", "A & <B>");
  EXPECT_NE(page.find("<title>A &amp; &lt;B&gt;</title>"), std::string::npos) << page;
  EXPECT_NE(page.find("&lt;b&gt;&amp;&quot;x&quot;"), std::string::npos) << page;
  EXPECT_NE(page.find(".a1f{color:#ffffff;background:#0000aa}"), std::string::npos) << page;
  // The page itself is the colour the viewer clears its window in at start.
  EXPECT_NE(page.find("body{margin:0;background:#0000aa;color:#ffffff}"), std::string::npos);
}

// A page for the validator and the browser, in a private folder.
struct PageFile {
  testing_support::TempDir dir;
  std::string path;
  explicit PageFile(const std::string& page) : path((dir.path() / "page.html").string()) {
    std::ofstream(path, std::ios::binary) << page;
  }
};

std::string run_command(const std::string& command, int& status) {
  std::string out;
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
      out.append(buffer, n);
    status = pclose(pipe);
  }
  return out;
}

#ifdef VIEWER_ALL_TESTS
constexpr bool kAllTests = true;  // `make test`: every program a test runs is installed
#else
constexpr bool kAllTests = false;
#endif

// Whether a program a test runs is missing, so the test is left out of a plain build's run.
bool missing(const std::string& program) {
  return !kAllTests && std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) != 0;
}

std::string catalogue_page() {
  const auto image = programs::catalog_image();
  return publish::as_html(document::Image(image), "Catalogue");
}

// tidy has nothing to say: no error and no warning, for the catalogue and for markup at
// every edge (a marker at a line's end, two labels on a line, blinking, escaped text).
TEST(PublishHtml, TidyFindsNoErrorOrWarning) {
  if (missing("tidy")) GTEST_SKIP() << "tidy is not installed (Debian package tidy)";
  for (const auto& page :
       {catalogue_page(), html_of("~#1~#2<&>\n~8Fblink~07 F1 F2 F10\n\n   \nend~#0\n")}) {
    const PageFile file(page);
    int status = -1;
    const auto said = run_command("tidy -q -e " + file.path + " 2>&1", status);
    EXPECT_EQ(status, 0) << said;
    EXPECT_EQ(said, "");
  }
}

// Headless Chromium reads the page as written: its text in UTF-8, every link's target there.
TEST(PublishHtml, ChromiumReadsTheCatalogue) {
  if (missing("chromium")) GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
  const PageFile file(catalogue_page());
  const std::string profile = (file.dir.path() / "profile").string();
  const std::string command =
      std::string(
          "chromium --headless --disable-gpu --no-first-run --disable-background-networking"
          " --disable-component-update --disable-sync") +
      (geteuid() == 0 ? " --no-sandbox" : "") + " --user-data-dir=" + profile +
      " --dump-dom file://" + file.path + " 2>/dev/null";
  int status = -1;
  const std::string dom = run_command(command, status);
  ASSERT_EQ(status, 0);
  EXPECT_NE(dom.find("<title>Catalogue</title>"), std::string::npos);
  EXPECT_NE(dom.find("\u2554\u2550"), std::string::npos);  // box drawing, as UTF-8
  int links = 0;
  for (std::size_t at = 0; (at = dom.find("href=\"#", at)) != std::string::npos; ++links) {
    at += 7;
    const std::string target = dom.substr(at, dom.find('"', at) - at);
    EXPECT_NE(dom.find("id=\"" + target + "\""), std::string::npos) << target;
  }
  EXPECT_GE(links, 20);  // the key bar's ten and the menu's ten
}

}  // namespace
