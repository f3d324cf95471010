#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

// The HTTP side of the sign-in redirect: reading the browser's request and the replies sent
// to it. Pure functions; the listener itself is in oauth_loopback.hpp.
namespace velmora::host::oauth {

// The ways a wait for the sign-in redirect ends without a code.
struct LoopbackError {
  enum class Kind { TimedOut, ProviderReportedError, StateMismatch, MalformedRequest, Io };
  Kind kind;
  std::string text;  // the provider's error, or the system's description for Io

  // The command's error text: "TimedOut", "ProviderReportedError(\"access_denied\")",
  // "StateMismatch", "MalformedRequest", "Io(\"...\")".
  std::string describe() const;
  bool operator==(const LoopbackError&) const = default;
};

// An authorization code, or why there is none.
using Outcome = std::variant<std::string, LoopbackError>;

// The text in double quotation marks, with a backslash before '"' and '\' and control
// characters written as escapes (\n, \r, \t, \0, \u{1b}).
std::string quoted(std::string_view text);

// The request target of a "GET <target> ..." first line, after decoding the bytes as UTF-8
// (invalid sequences become U+FFFD) and splitting the first line at Unicode white space.
// Nothing when there is no line, the first word is not exactly "GET" or there is no target.
std::optional<std::string> getRequestTarget(std::string_view requestBytes);

// True when the target's path is exactly "/callback" (a query may follow).
bool isCallbackTarget(std::string_view target);

// The first query parameter of the target with exactly this name, decoded ('+' is a space,
// "%XX" a byte, then UTF-8 with U+FFFD for invalid sequences); nothing when absent.
std::optional<std::string> queryParameter(std::string_view target, std::string_view name);

// What a callback target means for the expected state: state first (a request without this
// sign-in's state is StateMismatch, whatever else it says), then error, then code.
Outcome decideCallback(std::string_view target, std::string_view expectedState);

// The full HTTP replies, with CRLF line ends.
std::string notFoundReply();
std::string pageReply(bool success);
std::string pageBody(bool success);

}  // namespace velmora::host::oauth
