// The page's file service: printer names open the print dialog, NUL discards, other names
// download; the text goes as UTF-8 with its line ends, and only once its handle closes.
#include "web/page_file_service.h"

#include <gtest/gtest.h>

#include "fake_page.h"

namespace web {
namespace {

using web_testing::FakePage;

// A text with a CR LF line end and a code page 437 box corner.
const std::vector<std::uint8_t> kText = {0xC9, 'A', '\r', '\n', 'B', '\r', '\n'};
const std::string kTextUtf8 = "\u2554A\r\nB\r\n";

TEST(PageFileService, NamesAsOnATerminal) {
  const struct {
    const char* name;
    int prints;
    const char* download;  // nullptr: none
  } cases[] = {
      {"LPT1", 1, nullptr}, {"lpt3:", 1, nullptr},   {"PRN ", 1, nullptr},
      {"nul", 0, nullptr},  {"NUL:", 0, nullptr},    {"out.txt  ", 0, "out.txt"},
      {"LPT4", 0, "LPT4"},  {"lpt1::", 0, "lpt1::"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakePage page;
    PageFileService files(page);
    const auto handle = files.create(c.name);
    ASSERT_TRUE(handle);
    files.write(*handle, std::span(kText).first(3));
    files.write(*handle, std::span(kText).subspan(3));
    EXPECT_TRUE(page.printed.empty() && page.downloads.empty());  // nothing before close
    files.close(*handle);
    ASSERT_EQ(page.printed.size(), static_cast<std::size_t>(c.prints));
    if (c.prints > 0) {
      EXPECT_EQ(page.printed[0], kTextUtf8);
    }
    if (c.download == nullptr) {
      EXPECT_TRUE(page.downloads.empty());
    } else {
      ASSERT_EQ(page.downloads.size(), 1u);
      EXPECT_EQ(page.downloads[0], std::make_pair(std::string(c.download), kTextUtf8));
    }
  }
}

TEST(PageFileService, BlankNameAndUnknownHandles) {
  FakePage page;
  PageFileService files(page);
  EXPECT_FALSE(files.create(""));
  EXPECT_FALSE(files.open("   "));
  files.write(99, kText);
  files.close(99);
  // A handle is closed once: closing it again sends nothing more.
  const auto handle = files.open("a.txt");
  ASSERT_TRUE(handle);
  files.close(*handle);
  files.close(*handle);
  EXPECT_EQ(page.downloads.size(), 1u);
  EXPECT_TRUE(page.printed.empty());
}

}  // namespace
}  // namespace web
