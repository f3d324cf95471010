/*
 * Tests the string-only helpers behind the loopback sign-in listener, with no socket: error
 * descriptions, the request target of the first line, the exact callback path, query parameters,
 * the decision made for a callback, and the HTTP replies. Each helper is checked against a table
 * of inputs and exact expected results.
 */
#include "host/oauth_callback.hpp"

#include <gtest/gtest.h>

namespace velmora::host::oauth {
namespace {

using Kind = LoopbackError::Kind;

TEST(OAuthCallback, ErrorTextsOfEveryVariant) {
  const struct {
    LoopbackError error;
    std::string text;
  } cases[] = {
      {{Kind::TimedOut, ""}, "TimedOut"},
      {{Kind::ProviderReportedError, "access_denied"}, "ProviderReportedError(\"access_denied\")"},
      {{Kind::ProviderReportedError, "a\"b\\c\nd\te\x1b"},
       "ProviderReportedError(\"a\\\"b\\\\c\\nd\\te\\u{1b}\")"},
      {{Kind::ProviderReportedError, "f\xC3\xA4llt"}, "ProviderReportedError(\"f\xC3\xA4llt\")"},
      {{Kind::StateMismatch, ""}, "StateMismatch"},
      {{Kind::MalformedRequest, ""}, "MalformedRequest"},
      {{Kind::Io, "Bad file descriptor (os error 9)"}, "Io(\"Bad file descriptor (os error 9)\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.error.describe(), c.text);
}

// Only a first line that begins with uppercase GET, after optional leading white space, gives a
// target, namely the next white-space-separated token, even with no version or line end; a line
// break before the token gives none.
TEST(OAuthCallback, RequestTargetOfTheFirstLine) {
  const struct {
    std::string request;
    std::optional<std::string> target;
  } cases[] = {
      {"GET /callback?code=a HTTP/1.1\r\nHost: x\r\n\r\n", "/callback?code=a"},
      {"GET /favicon.ico HTTP/1.1\r\n", "/favicon.ico"},
      {"GET   /callback\t HTTP/1.1", "/callback"},       // runs of white space count as one
      {"GET\xC2\xA0/callback HTTP/1.1\n", "/callback"},  // U+00A0 is white space too
      {"  GET /x", "/x"},
      {"GET /callback", "/callback"},  // no line end at all
      {"POST /callback?code=x&state=s HTTP/1.1\r\n", std::nullopt},
      {"get /callback HTTP/1.1\r\n", std::nullopt},
      {"GET\r\n/callback HTTP/1.1\r\n", std::nullopt},
      {"GET", std::nullopt},
      {"", std::nullopt},
      {"\r\n", std::nullopt},
      {std::string("\xFF\xFE\x00\x01", 4), std::nullopt},
      {"GET /call\xFF back", "/call\xEF\xBF\xBD"},  // invalid bytes become U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(getRequestTarget(c.request), c.target) << c.request;
  }
}

// The path must be exactly /callback, optionally followed by a query; a longer path, a trailing
// slash or a different case is rejected.
TEST(OAuthCallback, CallbackPathIsExact) {
  EXPECT_TRUE(isCallbackTarget("/callback"));
  EXPECT_TRUE(isCallbackTarget("/callback?code=c"));
  EXPECT_FALSE(isCallbackTarget("/callbackx?code=c&state=s"));
  EXPECT_FALSE(isCallbackTarget("/callbackEVIL/x"));
  EXPECT_FALSE(isCallbackTarget("/callback/"));
  EXPECT_FALSE(isCallbackTarget("/callbac"));
  EXPECT_FALSE(isCallbackTarget("/favicon.ico"));
  EXPECT_FALSE(isCallbackTarget("/Callback"));
}

// Values are percent-decoded with either hex case and plus as space; a percent not followed by two
// hex digits stays as written, only the first occurrence of a name counts, a value keeps
// everything after its first equals sign, pieces split only on ampersand, and names match exactly
// without decoding.
TEST(OAuthCallback, QueryParameters) {
  const struct {
    std::string target;
    std::string name;
    std::optional<std::string> value;
  } cases[] = {
      {"/callback?code=4%2F0Ab+c&state=s", "code", "4/0Ab c"},
      {"/callback?code=4%2f0Ab", "code", "4/0Ab"},  // either case of hex digits
      {"/callback?code=a%2", "code", "a%2"},        // "%" without two hex digits stays
      {"/callback?code=a%zz", "code", "a%zz"},
      {"/callback?code=%", "code", "%"},
      {"/callback?code=x&code=y", "code", "x"},  // the first one counts
      {"/callback?code", "code", std::nullopt},  // a piece without "=" is skipped
      {"/callback?code&code=z", "code", "z"},
      {"/callback?code=", "code", ""},
      {"/callback?a=1&b=2=3", "b", "2=3"},
      {"/callback?Code=x", "code", std::nullopt},    // names are case-sensitive
      {"/callback?c%6Fde=x", "code", std::nullopt},  // and not decoded
      {"/callback", "code", std::nullopt},
      {"/callback?x=1?code=2", "x", "1?code=2"},
      {"/callback?e=%C3%A4", "e", "\xC3\xA4"},
      {"/callback?e=%FF", "e", "\xEF\xBF\xBD"},  // invalid UTF-8 becomes U+FFFD
  };
  for (const auto& c : cases) {
    EXPECT_EQ(queryParameter(c.target, c.name), c.value) << c.target << " " << c.name;
  }
}

// A missing or different state wins over everything, then an error beats a code, and a matching
// state with neither gives MalformedRequest; the state is compared after decoding, so s%20 becomes
// "s " and does not match s.
TEST(OAuthCallback, StateIsCheckedBeforeErrorAndErrorBeforeCode) {
  const struct {
    std::string target;
    Outcome outcome;
  } cases[] = {
      {"/callback?code=c&state=s", std::string("c")},
      {"/callback?error=access_denied&state=s",
       LoopbackError{Kind::ProviderReportedError, "access_denied"}},
      // Anyone can send an error; only the provider knows the state.
      {"/callback?error=access_denied&state=wrong", LoopbackError{Kind::StateMismatch, ""}},
      {"/callback?error=access_denied", LoopbackError{Kind::StateMismatch, ""}},
      {"/callback?error=x&code=c&state=s", LoopbackError{Kind::ProviderReportedError, "x"}},
      {"/callback", LoopbackError{Kind::StateMismatch, ""}},
      {"/callback?code=c", LoopbackError{Kind::StateMismatch, ""}},
      {"/callback?code=c&state=S", LoopbackError{Kind::StateMismatch, ""}},
      {"/callback?code=c&state=s%20", LoopbackError{Kind::StateMismatch, ""}},
      {"/callback?state=s", LoopbackError{Kind::MalformedRequest, ""}},
      {"/callback?code=4%2F0Ab+c&state=s", std::string("4/0Ab c")},
  };
  // Outcome holds either the code string or a LoopbackError, and the expected values are compared
  // with ==.
  for (const auto& c : cases) EXPECT_EQ(decideCallback(c.target, "s"), c.outcome) << c.target;
}

// Replies are compared byte for byte; both pages share the head and the return link and differ
// only in the heading text.
TEST(OAuthCallback, Replies) {
  EXPECT_EQ(notFoundReply(),
            "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
  const std::string back =
      "<p id=\"back\" style=\"display:none\"><a href=\"velmora://signin-complete\" "
      "style=\"display:inline-block;padding:14px 22px;background:#4a5bd8;color:#fff;"
      "border-radius:12px;text-decoration:none\">Return to Velmora</a></p><script>if(/Android/"
      "i.test(navigator.userAgent))document.getElementById('back').style.display='block'"
      "</script>";
  const std::string head =
      "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"></head><body style=\"font-family:"
      "sans-serif;padding:24px;font-size:20px\"><h2>";
  const std::string success = head +
                              "Sign-in complete. You can close this tab and return to the app."
                              "</h2>" +
                              back + "</body></html>";
  const std::string failure = head +
                              "Sign-in failed. Please close this tab and try again from the app."
                              "</h2>" +
                              back + "</body></html>";
  EXPECT_EQ(pageBody(true), success);
  EXPECT_EQ(pageBody(false), failure);
  // Content-Length is the byte size of the success body, so the header follows any change to
  // pageBody.
  EXPECT_EQ(pageReply(true),
            "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                std::to_string(success.size()) + "\r\nConnection: close\r\n\r\n" + success);
}

}  // namespace
}  // namespace velmora::host::oauth
