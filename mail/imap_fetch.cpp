/*
 * Parses the parts of IMAP server responses the client reads back: one untagged FETCH reply into a
 * UID, flags, internal date and literal; SEARCH or SORT replies into UIDs; and the COPYUID and
 * APPENDUID response codes into UIDs. uidSet goes the other way and turns UIDs into the compact
 * set syntax a command sends. The public functions keep no state and may be called in any order.
 * They share two helpers: number reads at most ten ASCII digits, and expandSet opens a set into
 * its UIDs so COPYUID's two lists can be paired by position.
 */
#include "mail/imap_fetch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

#include "base/text.hpp"

namespace velmora {
namespace {

std::optional<std::uint32_t> number(std::string_view text) {
  std::uint32_t value = 0;
  // Empty text, more than ten characters or any non-digit gives nothing, so signs and spaces are
  // turned away.
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint32_t>(c - '0');
  }
  return value;
}

// "1:3,7" as 1, 2, 3, 7.
std::vector<std::uint32_t> expandSet(const std::string& set) {
  std::vector<std::uint32_t> uids;
  for (const std::string& piece : text::split(set, ",")) {
    const std::size_t colon = piece.find(':');
    const auto first = number(piece.substr(0, colon));
    // Without a colon the piece names a single UID, so first and last are the same number.
    const auto last = colon == std::string::npos ? first : number(piece.substr(colon + 1));
    // A server's set never names more messages than were asked about.
    if (!first || !last || std::max(*first, *last) - std::min(*first, *last) > 100000) return {};
    // A range may be written high to low; "7:3" and "3:7" both open to 3, 4, 5, 6, 7.
    for (std::uint32_t uid = std::min(*first, *last); uid <= std::max(*first, *last); ++uid) {
      uids.push_back(uid);
    }
  }
  return uids;
}

}  // namespace

std::optional<time::Instant> parseInternalDate(const std::string& text) {
  static constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, zone = 0;
  char month[4] = {};
  char sign = '+';
  // Reads an IMAP date-time such as "17-Jul-1996 02:44:25 -0700"; all eight fields must convert or
  // the date is rejected.
  if (std::sscanf(text.c_str(), "%d-%3s-%d %d:%d:%d %c%4d", &day, month, &year, &hour, &minute,
                  &second, &sign, &zone) != 8) {
    return std::nullopt;
  }
  // The month's offset in kMonths gives its number: "Mar" is found at offset 6, and 6 / 3 + 1 = 3.
  // The match is case-sensitive.
  const char* found = std::strstr(kMonths, month);
  if (found == nullptr || std::strlen(month) != 3) return std::nullopt;
  const auto monthNumber = static_cast<unsigned>((found - kMonths) / 3 + 1);
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(monthNumber),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // date.ok() turns away days that do not exist, such as 31-Apr.
  if (!date.ok()) return std::nullopt;
  // The four zone digits are hours then minutes: 0530 gives 5 * 60 + 30 = 330 minutes.
  const auto offset = std::chrono::minutes((zone / 100) * 60 + zone % 100);
  // Subtracting the zone offset turns local time into UTC: 02:44 at -0700 is 09:44 UTC.
  return time::Instant(std::chrono::sys_days(date)) + std::chrono::hours(hour) +
         std::chrono::minutes(minute) + std::chrono::seconds(second) -
         (sign == '-' ? -offset : offset);
}

std::optional<ImapFetched> parseFetch(const std::string& untagged) {
  const std::size_t open = untagged.find(" FETCH (");
  if (!untagged.starts_with("* ") || open == std::string::npos) return std::nullopt;
  // Everything before the first CRLF is the response line; the bytes of a literal, when there is
  // one, follow that CRLF.
  const std::size_t literalStart = untagged.find("\r\n");
  const std::string head = untagged.substr(0, literalStart);
  ImapFetched fetched;
  // Searches start at " FETCH (" so data item names are looked for only among the data items, not
  // in the sequence number before them.
  const std::size_t uid = head.find("UID ", open);
  if (uid == std::string::npos) return std::nullopt;
  const std::size_t uidEnd = head.find_first_of(" )", uid + 4);
  const auto uidNumber = number(std::string_view(head).substr(uid + 4, uidEnd - uid - 4));
  if (!uidNumber) return std::nullopt;
  fetched.uid = *uidNumber;
  const std::size_t flags = head.find("FLAGS (", open);
  if (flags != std::string::npos) {
    const std::size_t flagsEnd = head.find(')', flags);
    // Flags are the space-separated words inside the parentheses; empty pieces from doubled spaces
    // are dropped.
    for (const std::string& flag : text::split(head.substr(flags + 7, flagsEnd - flags - 7), " ")) {
      if (!flag.empty()) fetched.flags.push_back(flag);
    }
  }
  const std::size_t date = head.find("INTERNALDATE \"", open);
  if (date != std::string::npos) {
    // A date that fails to parse leaves internalDate empty without rejecting the whole reply.
    fetched.internalDate = parseInternalDate(head.substr(date + 14, head.find('"', date + 14)));
  }
  if (literalStart != std::string::npos) {
    const std::size_t brace = head.rfind('{');
    // A line ending in a literal announces its length as "{1234}": the digits lie between the last
    // '{' and the final character of the line.
    const auto length = number(std::string_view(head).substr(brace + 1, head.size() - brace - 2));
    if (brace != std::string::npos && length) {
      // Takes the announced number of bytes after the CRLF; substr stops at the end of the text if
      // fewer bytes are there.
      fetched.literal = untagged.substr(literalStart + 2, *length);
    }
  }
  return fetched;
}

std::vector<std::uint32_t> parseSearch(const std::vector<std::string>& untagged) {
  std::vector<std::uint32_t> uids;
  for (const std::string& line : untagged) {
    // Only SEARCH and SORT replies count; every word after the keyword that reads as a number
    // becomes a UID, in server order.
    const std::size_t start = line.starts_with("* SEARCH") ? 8 : line.starts_with("* SORT") ? 6 : 0;
    if (start == 0) continue;
    for (const std::string& word : text::split(line.substr(start), " ")) {
      if (const auto uid = number(word)) uids.push_back(*uid);
    }
  }
  return uids;
}

std::string uidSet(std::vector<std::uint32_t> uids) {
  // Sorting and removing duplicates lets consecutive UIDs collapse into ranges: {7, 3, 1, 2, 3}
  // becomes "1:3,7".
  std::sort(uids.begin(), uids.end());
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  std::string set;
  for (std::size_t i = 0; i < uids.size();) {
    std::size_t last = i;
    while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1) ++last;
    if (!set.empty()) set += ',';
    set += last == i ? fmt::format("{}", uids[i]) : fmt::format("{}:{}", uids[i], uids[last]);
    i = last + 1;
  }
  return set;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> parseCopyUid(const std::string& text) {
  const std::size_t code = text.find("[COPYUID ");
  if (code == std::string::npos) return {};
  // The code holds the UIDVALIDITY, the source set and the destination set, in that order, up to
  // the closing bracket.
  std::istringstream words(text.substr(code + 9, text.find(']', code) - code - 9));
  std::string validity, sources, destinations;
  words >> validity >> sources >> destinations;
  const std::vector<std::uint32_t> from = expandSet(sources);
  const std::vector<std::uint32_t> to = expandSet(destinations);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  // Sets that open to different counts cannot be paired, so no pairs are returned; an unreadable
  // set opens to none.
  if (from.size() != to.size()) return pairs;
  for (std::size_t i = 0; i < from.size(); ++i) pairs.emplace_back(from[i], to[i]);
  return pairs;
}

std::optional<std::uint32_t> parseAppendUid(const std::string& text) {
  const std::size_t code = text.find("[APPENDUID ");
  if (code == std::string::npos) return std::nullopt;
  std::istringstream words(text.substr(code + 11, text.find(']', code) - code - 11));
  std::string validity, uid;
  // APPENDUID carries the UIDVALIDITY and then the new message's UID; only the UID is returned.
  words >> validity >> uid;
  return number(uid);
}

}  // namespace velmora
