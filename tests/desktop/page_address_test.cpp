/*
 * Tests the desktop host's address checks and the script that pushes event JSON into the page.
 * isPageAddress accepts only the velmora scheme with the host exactly app. isPageDataAddress
 * accepts only blob URLs whose inner origin is that same page. pushScript wraps event text in a
 * call to window.__velmoraPush.
 */
#include <gtest/gtest.h>

#include "host/desktop/page_address.hpp"

namespace velmora::host::desktop {
namespace {

// Look-alike hosts such as application or app.example.com and other schemes are all rejected, so
// the host is compared whole rather than as a prefix; the empty string fails too.
TEST(PageAddress, OnlyThePagesOwnOriginCounts) {
  const struct {
    const char* address;
    bool page;
  } cases[] = {
      {"velmora://app/index.html", true},
      {"velmora://app/js/main.js", true},
      {"velmora://app", true},
      {"velmora://application/index.html", false},
      {"velmora://app.example.com/", false},
      {"velmora://other/index.html", false},
      {"https://app/index.html", false},
      {"file:///etc/passwd", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPageAddress(c.address), c.page) << c.address;
}

// A blob counts only when the origin after blob: is the page's own; a null origin, another host, a
// bare blob: and the plain page address all fail.
TEST(PageAddress, OnlyBlobsOfThePageAreItsData) {
  const struct {
    const char* address;
    bool data;
  } cases[] = {
      {"blob:velmora://app/0dac309e-eb59-4fb1-a9c6-cc2cdc7c3ba3", true},
      {"blob:https://example.com/0dac309e", false},
      {"blob:velmora://app.example.com/0dac309e", false},
      {"blob:null/0dac309e", false},
      {"velmora://app/index.html", false},
      {"blob:", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPageDataAddress(c.address), c.data) << c.address;
}

// Plain JSON passes through unchanged between the call's parentheses, followed by a semicolon.
TEST(PushScript, EventTextStaysOneJsonLiteral) {
  EXPECT_EQ(pushScript(R"({"v":2,"event":"busy","busy":true})"),
            R"(window.__velmoraPush({"v":2,"event":"busy","busy":true});)");
  // Line and paragraph separators end a line in older script parsers; they go escaped, and
  // the other characters of that UTF-8 range stay as they are.
  EXPECT_EQ(pushScript("{\"text\":\"a\xE2\x80\xA8"
                       "b\xE2\x80\xA9"
                       "c\xE2\x80\xA6\"}"),
            "window.__velmoraPush({\"text\":\"a\\u2028b\\u2029c\xE2\x80\xA6\"});");
  // An incomplete UTF-8 sequence (E2 80 followed by a quote) is copied unchanged, neither escaped
  // nor dropped.
  EXPECT_EQ(pushScript("\"\xE2\x80\""), "window.__velmoraPush(\"\xE2\x80\");");
}

}  // namespace
}  // namespace velmora::host::desktop
