/*
 * Parses mail address headers into EmailAddress values. parseHeaderAddressList splits a header at
 * commas that lie outside quotes and angle brackets, and hands each piece to parseHeaderAddress.
 * parseHeaderAddress separates a display name from the address in angle brackets.
 */
#include "mail/gmail/gmail_addresses.hpp"

#include <string>

#include "base/text.hpp"

namespace velmora {
namespace {

std::string_view withoutEnclosingQuotes(std::string_view name) {
  // Both ends must be quotes and the text at least two characters long, so a lone '"' is kept as
  // it is.
  if (name.size() >= 2 && name.front() == '"' && name.back() == '"') {
    return name.substr(1, name.size() - 2);
  }
  return name;
}

}  // namespace

EmailAddress parseHeaderAddress(std::string_view text) {
  const std::string_view trimmed = text::trim(text);
  const std::size_t open = trimmed.rfind('<');
  if (!trimmed.empty() && trimmed.back() == '>' && open != std::string_view::npos) {
    EmailAddress address;
    address.address = std::string(text::trim(trimmed.substr(open + 1, trimmed.size() - open - 2)));
    const std::string_view name =
        text::trim(withoutEnclosingQuotes(text::trim(trimmed.substr(0, open))));
    if (!name.empty()) address.name = std::string(name);
    return address;
  }
  // Without a closing '>' or without any '<', the whole trimmed text is the address and there is
  // no name.
  return {std::nullopt, std::string(trimmed)};
}

std::vector<EmailAddress> parseHeaderAddressList(std::string_view text) {
  std::vector<EmailAddress> addresses;
  if (text::trim(text).empty()) return addresses;
  bool inQuotes = false;
  int angleDepth = 0;
  std::size_t start = 0;
  const auto take = [&](std::size_t end) {
    EmailAddress address = parseHeaderAddress(text.substr(start, end - start));
    // Empty pieces, as in "a@x, , b@x" or after a trailing comma, give an empty address and are
    // dropped.
    if (!address.address.empty()) addresses.push_back(std::move(address));
    start = end + 1;
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      inQuotes = !inQuotes;
    } else if (!inQuotes && c == '<') {
      ++angleDepth;
    } else if (!inQuotes && c == '>' && angleDepth > 0) {
      --angleDepth;
    } else if (c == ',' && !inQuotes && angleDepth == 0) {
      take(i);
    }
  }
  // The last entry has no comma after it, so it is taken here.
  take(text.size());
  return addresses;
}

}  // namespace velmora
