#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct Rewrite {
  std::size_t end = 0;  // the bytes from the trigger up to here are replaced
  std::string replacement;
};

// Offers every `trigger` byte of the text, left to right, to the matcher. Where it returns a
// rewrite, the matched bytes become the replacement and the scan goes on after them; the
// replacement is never scanned again. This is a global regex replace whose matches all begin
// with the trigger byte, without the regex's risk of going quadratic.
using RewriteMatcher = std::function<std::optional<Rewrite>(std::string_view text, std::size_t at)>;
std::string rewriteEach(std::string_view text, char trigger, const RewriteMatcher& matcher);

}  // namespace velmora
