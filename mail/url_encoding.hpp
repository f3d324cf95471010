#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora {

using UrlParameters = std::vector<std::pair<std::string, std::string>>;

// Every byte except A-Z a-z 0-9 - . _ ~ as %XX.
std::string percentEncode(std::string_view text);
// name=value pairs joined with "&", both sides percent-encoded, in the order given: a query
// string or an application/x-www-form-urlencoded body.
std::string encodeParameters(const UrlParameters& parameters);

}  // namespace velmora
