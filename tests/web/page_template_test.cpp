// The page template: the image as base64 and the title escaped, each in its own slot, so no
// document byte or page name can end the script element or add markup.
#include "web/page_template.h"

#include <gtest/gtest.h>

namespace web {
namespace {

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(PageTemplate, Base64) {
  const std::pair<const char*, const char*> vectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : vectors) EXPECT_EQ(base64(bytes(plain)), encoded) << plain;
  EXPECT_EQ(base64(std::vector<std::uint8_t>{0xFF, 0xFE, 0x00}), "//4A");
}

TEST(PageTemplate, FillsEachSlotOnce) {
  const std::string stub = "<title>%%PAGE_TITLE%%</title><script>%%DOCUMENT_IMAGE%%</script>";
  // A title that holds markup and the other slot's name, and an image that holds the end of
  // a script element.
  const auto page = page_html(stub, "a<b>&\"'%%DOCUMENT_IMAGE%%", bytes("</script>"));
  ASSERT_TRUE(page);
  EXPECT_EQ(*page, "<title>a&lt;b&gt;&amp;&quot;&#39;%%DOCUMENT_IMAGE%%</title><script>" +
                       base64(bytes("</script>")) + "</script>");
  // The image slot before the title slot works the same.
  EXPECT_EQ(page_html("%%DOCUMENT_IMAGE%%|%%PAGE_TITLE%%", "t", bytes("x")), "eA==|t");
}

TEST(PageTemplate, StubWithoutItsSlotsMakesNoPage) {
  EXPECT_FALSE(page_html("", "t", bytes("x")));
  EXPECT_FALSE(page_html("%%PAGE_TITLE%%", "t", bytes("x")));
  EXPECT_FALSE(page_html("%%PAGE_TITLE%%%%DOCUMENT_IMAGE%%%%DOCUMENT_IMAGE%%", "t", bytes("x")));
}

TEST(PageTemplate, TitleFromThePagesFileName) {
  EXPECT_EQ(page_title_for("build/web/catalog.html"), "catalog");
  EXPECT_EQ(page_title_for("order.form.html"), "order.form");
  EXPECT_EQ(page_title_for("plain"), "plain");
  EXPECT_EQ(page_title_for(".html"), ".html");
}

}  // namespace
}  // namespace web
