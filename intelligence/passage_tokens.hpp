#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The 98 words too common to rank passages by.
bool isStopWord(std::string_view word);

// The text's ranking terms in order: lower-cased runs of letters, digits, "$", "%" and ".",
// without leading ".", "$", "%" and trailing ".", of at least 3 characters, stop words left
// out. "$12.50" gives "12.50", "3.5%" stays, "e.g." gives "e.g".
std::vector<std::string> passageTokens(std::string_view text);

// The same terms, each handed over as a view that lives only during the call.
void forEachPassageToken(std::string_view text, const std::function<void(std::string_view)>& visit);

}  // namespace velmora
