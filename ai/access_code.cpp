/*
 * Splits an access code of the form token@host at its last '@', then checks the token and the host
 * separately and builds the service's base URL. Every failure returns a fresh ParsedAccessCode
 * carrying only a sentence for the user, so no half-filled token or host is ever returned.
 */
#include "ai/access_code.hpp"

#include <fmt/format.h>

#include "ai/service_addresses.hpp"
#include "base/regex.hpp"
#include "base/text.hpp"

namespace velmora::ai {
namespace {

ParsedAccessCode failure(std::string error) {
  ParsedAccessCode parsed;
  parsed.error = std::move(error);
  return parsed;
}

bool isValidToken(std::string_view token) {
  static const Regex rest("^[A-Za-z0-9_-]{20,200}$", Regex::kCaseSensitive);
  const std::string_view prefix = kAccessCodePrefix;
  // The prefix must match exactly; only what follows it is checked for length, so a valid token is
  // the prefix plus 20 to 200 letters, digits, '_' or '-'.
  return token.starts_with(prefix) && rest.test(token.substr(prefix.size()));
}

bool isValidHost(const std::string& host) {
  static const Regex pattern("^[a-z0-9]([a-z0-9.-]{0,251}[a-z0-9])?(:\\d{1,5})?$");
  // The pattern alone accepts consecutive dots inside the name, so they are rejected separately.
  return pattern.test(host) && host.find("..") == std::string::npos;
}

// Only a service on this machine may be reached without TLS.
std::string schemeFor(const std::string& host) {
  static const Regex loopback("^(localhost|127\\.0\\.0\\.1)(:\\d{1,5})?$");
  return loopback.test(host) ? "http" : "https";
}

}  // namespace

ParsedAccessCode parseAccessCode(const std::string& text) {
  const std::string code(text::trim(text));
  const std::size_t at = code.rfind('@');
  // Rejects text with no '@', with nothing before it or with nothing after it; "abc@" fails here,
  // before any token check.
  if (at == std::string::npos || at == 0 || at + 1 == code.size()) {
    return failure(fmt::format(
        "That does not look like an access code. It should look like {}...@your-service-address.",
        kAccessCodePrefix));
  }
  ParsedAccessCode parsed;
  parsed.token = code.substr(0, at);
  parsed.host = text::toLower(code.substr(at + 1));
  if (!isValidToken(parsed.token)) {
    return failure(
        "The first part of the access code is not valid. Check that it was copied completely.");
  }
  if (!isValidHost(parsed.host))
    return failure("The service address in the access code is not valid.");
  // A loopback host such as localhost:8080 gets http with "/v1" appended; any other host gets
  // https.
  parsed.baseUrl = schemeFor(parsed.host) + "://" + parsed.host + "/v1";
  return parsed;
}

}  // namespace velmora::ai
