#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

using UrlParameters = std::vector<std::pair<std::string, std::string>>;

// Every byte except A-Z a-z 0-9 and the `kept` punctuation as %XX; by default RFC 3986's
// unreserved set. (encodeURIComponent keeps "-_.!~*'()".)
std::string percentEncode(std::string_view text, std::string_view kept = "-._~");
// name=value pairs joined with "&", both sides percent-encoded, in the order given: a query
// string or an application/x-www-form-urlencoded body.
std::string encodeParameters(const UrlParameters& parameters);

}  // namespace velmora
