/*
 * Turns decoded address text, where a display name may hold commas, back into an encoded address
 * header. mailboxesOf splits the text: each angle-bracketed address closes a mailbox,
 * comma-separated bare addresses in front of it are split off, and anything after the last '>' is
 * split on commas into bare addresses. addressHeaderFromDecoded sanitizes the text, passes it
 * through headerLineText, builds a GMime address list from the mailboxes and lets GMime write it
 * out encoded.
 */
#include "mail/message/address_header.hpp"

#include <string>
#include <vector>

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "mail/message/gmime_objects.hpp"
#include "mail/message/header_text.hpp"

namespace velmora {
namespace {

struct Mailbox {
  std::string name;
  std::string address;
};

std::string unquoted(std::string_view name) {
  name = text::trim(name);
  if (name.size() < 2 || name.front() != '"' || name.back() != '"') return std::string(name);
  std::string out;
  for (std::size_t i = 1; i + 1 < name.size(); ++i) {
    // A backslash inside the quotes is dropped and the character after it kept, except for a
    // backslash right before the closing quote.
    if (name[i] == '\\' && i + 2 < name.size()) ++i;
    out += name[i];
  }
  return out;
}

bool isBareAddress(std::string_view piece) {
  piece = text::trim(piece);
  return piece.find('@') != std::string_view::npos && piece.find(' ') == std::string_view::npos;
}

// Splits the text before an angle-bracketed address: bare addresses with their commas come
// first, the rest (commas and all) is the display name.
void addLeading(std::string_view before, std::vector<Mailbox>& out, std::string& name) {
  std::size_t at = 0;
  while (true) {
    const std::size_t comma = before.find(',', at);
    // Stops at the first comma piece that is not a bare address; from there to the '<' is all
    // display name, so "a@x, Müller, Zoë " gives a@x and the name "Müller, Zoë".
    if (comma == std::string_view::npos || !isBareAddress(before.substr(at, comma - at))) break;
    out.push_back({"", std::string(text::trim(before.substr(at, comma - at)))});
    at = comma + 1;
  }
  name = unquoted(before.substr(at));
}

std::vector<Mailbox> mailboxesOf(std::string_view text) {
  std::vector<Mailbox> out;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('<', at);
    const std::size_t close = open == std::string_view::npos ? open : text.find('>', open);
    // With no '<', or a '<' with no later '>', the rest of the text is left to the comma split
    // below.
    if (close == std::string_view::npos) break;
    std::string name;
    addLeading(text.substr(at, open - at), out, name);
    out.push_back({name, std::string(text::trim(text.substr(open + 1, close - open - 1)))});
    at = close + 1;
    while (at < text.size() && (text[at] == ',' || text[at] == ' ')) ++at;
  }
  // Text after the last bracketed address, or all of it when there is none, is split on commas;
  // each non-empty piece becomes a mailbox without a name.
  for (std::string_view rest = text.substr(std::min(at, text.size())); !rest.empty();) {
    const std::size_t comma = rest.find(',');
    const std::string_view piece = text::trim(rest.substr(0, comma));
    if (!piece.empty()) out.push_back({"", std::string(piece)});
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
  }
  return out;
}

}  // namespace

std::string addressHeaderFromDecoded(std::string_view decoded) {
  ensureGmimeReady();
  Owned<InternetAddressList> list(internet_address_list_new());
  for (const Mailbox& mailbox : mailboxesOf(headerLineText(utf8::sanitize(decoded)))) {
    Owned<InternetAddress> address(internet_address_mailbox_new(
        mailbox.name.empty() ? nullptr : mailbox.name.c_str(), mailbox.address.c_str()));
    // internet_address_list_add takes its own reference to the address.
    internet_address_list_add(list.object, address.object);
  }
  gchar* text = internet_address_list_to_string(list.object, nullptr, TRUE);
  std::string header = text == nullptr ? "" : text;
  g_free(text);
  return header;
}

}  // namespace velmora
