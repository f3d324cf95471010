#pragma once

#include <string>
#include <string_view>

namespace velmora::cli {

// A fresh secret for one run of `serve`: 32 random bytes as 64 hex digits.
std::string newServeToken();

// Compares in constant time for tokens of equal length, so the time taken tells nothing about
// how much of a guess was right.
bool tokensMatch(std::string_view given, std::string_view expected);

}  // namespace velmora::cli
