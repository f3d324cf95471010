/*
 * Parses the browser's sign-in redirect and builds the HTTP replies sent back to it.
 * getRequestTarget pulls the target from the request's first line, and isCallbackTarget checks its
 * path. decideCallback then reads state, error and code through queryParameter, which
 * percent-decodes each value. describe and quoted turn a LoopbackError into its text form.
 * pageReply wraps pageBody in a 200 response, and notFoundReply is a 404 with an empty body.
 */
#include "host/oauth_callback.hpp"

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace velmora::host::oauth {
namespace {

// Unicode's White_Space property.
bool isUnicodeWhitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// Returns -1 for a non-hex character, so callers can check both digits before decoding either one.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string percentDecode(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // As in form encoding, '+' becomes a space, and only a literal "%2B" yields a plus sign.
    if (c == '+') {
      bytes += ' ';
    } else if (c == '%' && i + 2 < value.size() && hexValue(value[i + 1]) >= 0 &&
               hexValue(value[i + 2]) >= 0) {
      // A valid pair becomes one byte, for example "%2F" gives 2*16+15 = 47, which is '/'. A '%'
      // without two hex digits after it, such as a trailing "%4", is copied as it stands.
      bytes += static_cast<char>(hexValue(value[i + 1]) * 16 + hexValue(value[i + 2]));
      i += 2;
    } else {
      bytes += c;
    }
  }
  // Decoded bytes can form invalid UTF-8, for example "%FF". sanitize turns such sequences into
  // U+FFFD.
  return utf8::sanitize(bytes);
}

// The return link is hidden by default. The inline script shows it only when the browser's user
// agent contains "Android".
constexpr std::string_view kReturnLink =
    "<p id=\"back\" style=\"display:none\"><a href=\"velmora://signin-complete\" "
    "style=\"display:inline-block;padding:14px 22px;background:#4a5bd8;color:#fff;"
    "border-radius:12px;text-decoration:none\">Return to Velmora</a></p>"
    "<script>if(/Android/i.test(navigator.userAgent))document.getElementById('back').style."
    "display='block'</script>";

}  // namespace

std::string LoopbackError::describe() const {
  switch (kind) {
    case Kind::TimedOut:
      return "TimedOut";
    case Kind::ProviderReportedError:
      return "ProviderReportedError(" + quoted(text) + ")";
    case Kind::StateMismatch:
      return "StateMismatch";
    case Kind::MalformedRequest:
      return "MalformedRequest";
    case Kind::Io:
      return "Io(" + quoted(text) + ")";
  }
  // Reached only for a kind value outside the enumerators, since every named kind returns in the
  // switch.
  return "Io(\"unknown\")";
}

std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (std::size_t offset = 0; offset < text.size();) {
    const std::size_t start = offset;
    // decodeAt advances offset past one code point. The bytes from start to offset are that code
    // point's original encoding.
    const char32_t c = utf8::decodeAt(text, offset);
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) {
          out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(c));
        } else {
          // Any other character is copied as its original bytes, so quoted text is never
          // re-encoded.
          out.append(text.substr(start, offset - start));
        }
    }
  }
  return out + "\"";
}

std::optional<std::string> getRequestTarget(std::string_view requestBytes) {
  // An empty request has no line and yields nothing without being decoded.
  if (requestBytes.empty()) return std::nullopt;
  const std::string text = utf8::sanitize(requestBytes);
  std::string_view line = text;
  // Only the first line counts, and a CR before its LF is dropped. Without any LF, the whole text
  // is the line.
  if (const std::size_t end = line.find('\n'); end != std::string_view::npos) {
    line = line.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  }
  // The first two words, split at runs of white space.
  std::string words[2];
  int count = 0;
  bool inWord = false;
  // Stops once a third word begins. For "GET /callback?code=x HTTP/1.1" the words are "GET" and
  // "/callback?code=x".
  for (std::size_t offset = 0; offset < line.size() && count <= 2;) {
    const std::size_t start = offset;
    const char32_t c = utf8::decodeAt(line, offset);
    if (isUnicodeWhitespace(c)) {
      inWord = false;
      continue;
    }
    if (!inWord) {
      inWord = true;
      // count rises at the start of each word, so a third word breaks out before anything is
      // appended.
      if (++count > 2) break;
    }
    words[count - 1].append(line.substr(start, offset - start));
  }
  // Fewer than two words means there is no target. The method name must match "GET" exactly, so
  // "get" is refused.
  if (count < 2 || words[0] != "GET") return std::nullopt;
  return words[1];
}

bool isCallbackTarget(std::string_view target) {
  // With no '?', find returns npos and the whole target is the path. "/callback?x" matches, but
  // "/callback/" does not.
  const std::string_view path = target.substr(0, target.find('?'));
  return path == "/callback";
}

// Splits the query at '&' and skips pieces without '='. Names are compared undecoded, and the
// first matching piece wins even when its value is empty.
std::optional<std::string> queryParameter(std::string_view target, std::string_view name) {
  const std::size_t question = target.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view rest = target.substr(question + 1);
  while (true) {
    const std::size_t amp = rest.find('&');
    const std::string_view piece = rest.substr(0, amp);
    if (const std::size_t equals = piece.find('='); equals != std::string_view::npos) {
      if (piece.substr(0, equals) == name) return percentDecode(piece.substr(equals + 1));
    }
    // The last piece has been checked, so the name is absent.
    if (amp == std::string_view::npos) return std::nullopt;
    rest.remove_prefix(amp + 1);
  }
}

Outcome decideCallback(std::string_view target, std::string_view expectedState) {
  using Kind = LoopbackError::Kind;
  const std::optional<std::string> state = queryParameter(target, "state");
  // A missing state and a wrong state are treated alike.
  if (!state || *state != expectedState) return LoopbackError{Kind::StateMismatch, ""};
  // A provider error wins even when a code is also present.
  if (auto error = queryParameter(target, "error")) {
    return LoopbackError{Kind::ProviderReportedError, std::move(*error)};
  }
  std::optional<std::string> code = queryParameter(target, "code");
  // A correct state with neither error nor code is malformed.
  if (!code) return LoopbackError{Kind::MalformedRequest, ""};
  return std::move(*code);
}

std::string notFoundReply() {
  return "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

std::string pageBody(bool success) {
  const std::string_view message =
      success ? "Sign-in complete. You can close this tab and return to the app."
              : "Sign-in failed. Please close this tab and try again from the app.";
  std::string body =
      "<!doctype html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" "
      "content=\"width=device-width,initial-scale=1\"></head>"
      "<body style=\"font-family:sans-serif;padding:24px;font-size:20px\"><h2>";
  body += message;
  body += "</h2>";
  body += kReturnLink;
  body += "</body></html>";
  return body;
}

std::string pageReply(bool success) {
  const std::string body = pageBody(success);
  // Content-Length counts the body's bytes, not its characters, which matches the UTF-8 charset.
  return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

}  // namespace velmora::host::oauth
