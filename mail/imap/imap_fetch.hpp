#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/time.hpp"

namespace velmora {

// What one untagged FETCH reply says about a message.
struct ImapFetched {
  std::uint32_t uid = 0;
  std::vector<std::string> flags;  // as sent, e.g. "\Seen"
  std::optional<time::Instant> internalDate;
  // Every body section by the name the server gave it, upper-cased ("BODY[TEXT]<0>").
  std::map<std::string, std::string> sections;
  // The BODYSTRUCTURE list as sent, parentheses included; empty when not asked for.
  std::string bodyStructure;

  // The first section whose name starts with the prefix ("BODY[" for the only one asked for);
  // empty when there is none.
  const std::string& section(std::string_view prefix) const;
};

std::optional<ImapFetched> parseFetch(const std::string& untagged);
// "14-Nov-2023 22:13:20 +0000" as an instant.
std::optional<time::Instant> parseInternalDate(const std::string& text);
// The numbers of a "* SEARCH 1 2 3" or "* SORT 3 1 2" reply, in the server's order.
std::vector<std::uint32_t> parseSearch(const std::vector<std::string>& untagged);
// UIDs as an IMAP sequence set, runs joined ("1:3,7").
std::string uidSet(std::vector<std::uint32_t> uids);
// The count of a "* STATUS folder (MESSAGES 12)" line; nothing for any other line or a count
// that is not a 32-bit number.
std::optional<std::uint32_t> parseStatusMessages(std::string_view line);
// The numbers of a "UID SEARCH UID <set>" reply that are in the set asked about: a server's
// answer never makes a message that was not asked about a target.
std::vector<std::uint32_t> parseSearchWithin(const std::vector<std::string>& untagged,
                                             const std::vector<std::uint32_t>& asked);
// The source and destination UIDs of a "[COPYUID validity 1:2 7:8]" response code, paired;
// nothing when it names more than maxPairs (the messages copied) or cannot be read.
std::vector<std::pair<std::uint32_t, std::uint32_t>> parseCopyUid(const std::string& text,
                                                                  std::size_t maxPairs);
// The new message's UID from an "[APPENDUID validity uid]" response code.
std::optional<std::uint32_t> parseAppendUid(const std::string& text);

}  // namespace velmora
