/*
 * Checks by example which addresses isAllowedExternalUrl accepts, and that openExternal refuses
 * anything outside that scope with "Not allowed to open url " followed by the address.
 */
#include "host/open_external.hpp"

#include <gtest/gtest.h>

#include "base/error.hpp"

namespace velmora::host {
namespace {

TEST(OpenExternal, Scope) {
  const struct {
    std::string url;
    bool allowed;
  } cases[] = {
      {"https://accounts.google.com/o/oauth2/v2/auth?x=1", true},
      {"http://127.0.0.1:11434/", true},
      {"mailto:support@example.com?subject=Problem", true},
      {"tel:+441234567", true},
      {"https://", true},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"ftp://example.com/", false},
      {"HTTPS://example.com/", false},
      {"http:/example.com", false},
      {"velmora://signin-complete", false},
      {" https://example.com", false},
      {"", false},
  };
  // The cases show that matching is case-sensitive, that http and https need "//", that an empty
  // host is accepted, and that leading spaces are refused.
  for (const auto& c : cases) EXPECT_EQ(isAllowedExternalUrl(c.url), c.allowed) << c.url;
}

TEST(OpenExternal, AddressOutsideTheScopeIsRefused) {
  for (const char* url : {"file:///etc/passwd", "javascript:alert(1)", "smb://host/share"}) {
    try {
      openExternal(url);
      ADD_FAILURE() << url << " was opened";
    } catch (const Error& error) {
      EXPECT_EQ(std::string(error.what()), std::string("Not allowed to open url ") + url);
    }
  }
}

}  // namespace
}  // namespace velmora::host
