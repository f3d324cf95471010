/*
 * Turns the server's untagged lines for FETCH, SEARCH, SORT and STATUS, and the COPYUID and
 * APPENDUID response codes, into plain values, and writes UID lists back as sequence sets.
 * parseFetch walks one FETCH line item by item: itemNameEnd finds where an item's name ends,
 * section and origin included, and readValue reads the value that follows, whether literal, quoted
 * string, list or atom. readValue calls itself for strings and literals nested inside a list.
 * Every number goes through number, so a value that does not fit in 32 bits is refused rather than
 * wrapped. expandSet stops at a count the caller gives.
 */
#include "mail/imap/imap_fetch.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <limits>
#include <set>
#include <sstream>

#include "base/text.hpp"

namespace velmora {
namespace {

// A 32-bit number as IMAP writes them; nothing for anything else, a larger number included.
std::optional<std::uint32_t> number(std::string_view text) {
  std::uint64_t value = 0;
  // More than ten digits cannot fit, and rejecting them first keeps the 64-bit sum below overflow:
  // ten nines is still well inside 64 bits.
  if (text.empty() || text.size() > 10) return std::nullopt;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // "4294967295" passes; "4294967296" has ten digits but exceeds 32 bits and gives nothing.
  if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

// "1:3,7" as 1, 2, 3, 7; nothing when the set names more than maxCount messages (a server's
// set never names more than were asked about).
std::vector<std::uint32_t> expandSet(const std::string& set, std::size_t maxCount) {
  std::vector<std::uint32_t> uids;
  for (const std::string& piece : text::split(set, ",")) {
    const std::size_t colon = piece.find(':');
    const auto first = number(piece.substr(0, colon));
    // A piece without a colon is a single UID, read as a range from it to itself.
    const auto last = colon == std::string::npos ? first : number(piece.substr(colon + 1));
    if (!first || !last) return {};
    // The two ends may come in either order: "3:1" expands like "1:3".
    const std::uint64_t low = std::min(*first, *last);
    const std::uint64_t high = std::max(*first, *last);
    // The budget is what is left of maxCount: with maxCount 4, "1:3,7" gives 1, 2, 3, 7; with
    // maxCount 3 the piece "7" finds 0 left and the whole set comes back empty.
    if (high - low + 1 > maxCount - uids.size()) return {};
    for (std::uint64_t uid = low; uid <= high; ++uid)
      uids.push_back(static_cast<std::uint32_t>(uid));
  }
  return uids;
}

// End of a FETCH item's name at `at`: an atom, with a section ("[HEADER.FIELDS (FROM)]") and an
// origin ("<0>") where the server names them.
std::size_t itemNameEnd(const std::string& data, std::size_t at) {
  while (at < data.size() && data[at] != ' ' && data[at] != '[' && data[at] != ')') ++at;
  // Jumps to the section's closing bracket; without one the name runs to the end, which parseFetch
  // then rejects because no space follows.
  if (at < data.size() && data[at] == '[') at = data.find(']', at);
  if (at == std::string::npos) return data.size();
  if (data[at] == ']') ++at;
  // An origin such as "<0>" belongs to the name, so "BODY[TEXT]<0>" is one key in the sections
  // map.
  if (at < data.size() && data[at] == '<') {
    const std::size_t close = data.find('>', at);
    at = close == std::string::npos ? data.size() : close + 1;
  }
  return at;
}

// Reads the value at `at` into `value` (a literal's bytes, a quoted string's content, a list with
// its parentheses, an atom, nothing for NIL); the position after it, or npos when malformed.
std::size_t readValue(const std::string& data, std::size_t at, std::string& value) {
  if (at >= data.size()) return std::string::npos;
  if (data[at] == '{') {
    const std::size_t close = data.find('}', at);
    if (close == std::string::npos) return std::string::npos;
    const auto length = number(std::string_view(data).substr(at + 1, close - at - 1));
    // The count must be followed by CRLF and at least that many bytes must remain: "{5}\r\nHello"
    // yields "Hello" and the position after the 'o'.
    if (!length || data.compare(close + 1, 2, "\r\n") != 0 || data.size() - (close + 3) < *length) {
      return std::string::npos;
    }
    value = data.substr(close + 3, *length);
    return close + 3 + *length;
  }
  if (data[at] == '"') {
    for (std::size_t i = at + 1; i < data.size(); ++i) {
      if (data[i] == '\\' && i + 1 < data.size()) {
        value += data[++i];
      } else if (data[i] == '"') {
        return i + 1;
      } else {
        value += data[i];
      }
    }
    return std::string::npos;
  }
  if (data[at] == '(') {
    // A list may hold strings and literals of its own (BODYSTRUCTURE does).
    std::size_t depth = 0;
    for (std::size_t i = at; i < data.size();) {
      // Strings and literals are skipped whole, so a parenthesis inside them does not change the
      // depth.
      if (data[i] == '"' || data[i] == '{') {
        std::string inner;
        i = readValue(data, i, inner);
        if (i == std::string::npos) return i;
        continue;
      }
      if (data[i] == '(') ++depth;
      // Depth starts at 0 and the opening parenthesis raises it to 1; the list ends at the
      // parenthesis that brings it back to 0.
      if (data[i] == ')' && --depth == 0) {
        value = data.substr(at, i + 1 - at);
        return i + 1;
      }
      ++i;
    }
    return std::string::npos;
  }
  // An atom ends at a space or at the closing parenthesis of the item list; one reaching the
  // line's end counts as malformed.
  const std::size_t end = data.find_first_of(" )", at);
  if (end == std::string::npos) return std::string::npos;
  const std::string atom = data.substr(at, end - at);
  // NIL leaves the value empty, so a missing item and NIL read the same.
  if (atom != "NIL") value = atom;
  return end;
}

// "(a b)" as "a b".
std::string unparenthesized(const std::string& list) {
  // Anything that is not wrapped in parentheses comes back unchanged.
  if (list.size() < 2 || list.front() != '(' || list.back() != ')') return list;
  return list.substr(1, list.size() - 2);
}

}  // namespace

std::optional<time::Instant> parseInternalDate(const std::string& text) {
  static constexpr const char* kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  int day = 0, year = 0, hour = 0, minute = 0, second = 0, zone = 0;
  char month[4] = {};
  char sign = '+';
  // "14-Nov-2023 22:13:20 +0000" fills all eight fields. %d skips leading spaces, so a day written
  // " 4" is read too. The zone's sign is read by %c apart from its four digits.
  if (std::sscanf(text.c_str(), "%d-%3s-%d %d:%d:%d %c%4d", &day, month, &year, &hour, &minute,
                  &second, &sign, &zone) != 8) {
    return std::nullopt;
  }
  const char* found = std::strstr(kMonths, month);
  // The month's offset in the table gives its number: "Nov" sits at 30, and 30 / 3 + 1 = 11.
  if (found == nullptr || std::strlen(month) != 3) return std::nullopt;
  const auto monthNumber = static_cast<unsigned>((found - kMonths) / 3 + 1);
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(monthNumber),
                                         std::chrono::day(static_cast<unsigned>(day))};
  if (!date.ok()) return std::nullopt;
  // "+0530" gives 5 * 60 + 30 = 330 minutes. Subtracting it turns local time into UTC, so 22:13 at
  // +0530 becomes 16:43; a '-' zone adds the offset instead.
  const auto offset = std::chrono::minutes((zone / 100) * 60 + zone % 100);
  return time::Instant(std::chrono::sys_days(date)) + std::chrono::hours(hour) +
         std::chrono::minutes(minute) + std::chrono::seconds(second) -
         (sign == '-' ? -offset : offset);
}

std::optional<ImapFetched> parseFetch(const std::string& untagged) {
  // The line must be untagged and hold " FETCH ("; items start right after those eight characters.
  const std::size_t open = untagged.find(" FETCH (");
  if (!untagged.starts_with("* ") || open == std::string::npos) return std::nullopt;
  ImapFetched fetched;
  bool hasUid = false;
  std::size_t at = open + 8;
  while (at < untagged.size() && untagged[at] != ')') {
    const std::size_t nameEnd = itemNameEnd(untagged, at);
    // Every item is a name, a space and a value; a name running to the end of the line or not
    // followed by a space makes the whole line unreadable.
    if (nameEnd >= untagged.size() || untagged[nameEnd] != ' ') return std::nullopt;
    // Names are upper-cased so a server's "body[text]<0>" matches the keys callers look up.
    const std::string name = text::toUpper(untagged.substr(at, nameEnd - at));
    std::string value;
    at = readValue(untagged, nameEnd + 1, value);
    if (at == std::string::npos) return std::nullopt;
    if (name == "UID") {
      const auto uid = number(value);
      if (!uid) return std::nullopt;
      fetched.uid = *uid;
      hasUid = true;
    } else if (name == "FLAGS") {
      for (const std::string& flag : text::split(unparenthesized(value), " ")) {
        if (!flag.empty()) fetched.flags.push_back(flag);
      }
    } else if (name == "INTERNALDATE") {
      fetched.internalDate = parseInternalDate(value);
    } else if (name == "BODYSTRUCTURE") {
      fetched.bodyStructure = std::move(value);
    } else if (name.starts_with("BODY[")) {
      // A section's key keeps its origin, so a partial fetch "<0.4096>" is keyed as
      // "BODY[TEXT]<0>", and a prefix lookup through section() still finds it.
      fetched.sections.emplace(name, std::move(value));
    }
    // Items not handled here are still read through, so the position moves past them.
    if (at < untagged.size() && untagged[at] == ' ') ++at;
  }
  // A line without UID is refused even when its other items parsed, since the caller places every
  // message by its UID.
  if (!hasUid) return std::nullopt;
  return fetched;
}

const std::string& ImapFetched::section(std::string_view prefix) const {
  static const std::string kNone;
  // The map is ordered by name, so with several matching sections the alphabetically first one is
  // returned.
  for (const auto& [name, value] : sections) {
    if (name.starts_with(prefix)) return value;
  }
  return kNone;
}

std::vector<std::uint32_t> parseSearch(const std::vector<std::string>& untagged) {
  std::vector<std::uint32_t> uids;
  for (const std::string& line : untagged) {
    // The eight or six characters skipped are the reply's keyword; any other untagged line adds
    // nothing.
    const std::size_t start = line.starts_with("* SEARCH") ? 8 : line.starts_with("* SORT") ? 6 : 0;
    if (start == 0) continue;
    for (const std::string& word : text::split(line.substr(start), " ")) {
      // Words that are not numbers are skipped rather than ending the list.
      if (const auto uid = number(word)) uids.push_back(*uid);
    }
  }
  return uids;
}

std::string uidSet(std::vector<std::uint32_t> uids) {
  std::sort(uids.begin(), uids.end());
  // Sorting and dropping duplicates first lets runs be found between neighbours: {7, 1, 3, 2, 2}
  // becomes 1, 2, 3, 7 and then "1:3,7".
  uids.erase(std::unique(uids.begin(), uids.end()), uids.end());
  std::string set;
  for (std::size_t i = 0; i < uids.size();) {
    std::size_t last = i;
    while (last + 1 < uids.size() && uids[last + 1] == uids[last] + 1) ++last;
    if (!set.empty()) set += ',';
    // A run of one is written as a lone number; an empty list gives an empty string.
    set += last == i ? fmt::format("{}", uids[i]) : fmt::format("{}:{}", uids[i], uids[last]);
    i = last + 1;
  }
  return set;
}

std::optional<std::uint32_t> parseStatusMessages(std::string_view line) {
  // The last "(MESSAGES " is used, so a folder name that happens to contain those words does not
  // mislead.
  const std::size_t messages = line.rfind("(MESSAGES ");
  if (!line.starts_with("* STATUS ") || messages == std::string_view::npos) return std::nullopt;
  // The count ends at a space or the closing parenthesis: "(MESSAGES 12)" yields 12.
  const std::string_view rest = line.substr(messages + 10);
  return number(rest.substr(0, rest.find_first_of(" )")));
}

std::vector<std::uint32_t> parseSearchWithin(const std::vector<std::string>& untagged,
                                             const std::vector<std::uint32_t>& asked) {
  const std::set<std::uint32_t> wanted(asked.begin(), asked.end());
  std::vector<std::uint32_t> found = parseSearch(untagged);
  // A UID the server returns that is not in the asked set is dropped; the server's order is kept.
  std::erase_if(found, [&](std::uint32_t uid) { return !wanted.contains(uid); });
  return found;
}

std::vector<std::pair<std::uint32_t, std::uint32_t>> parseCopyUid(const std::string& text,
                                                                  std::size_t maxPairs) {
  const std::size_t code = text.find("[COPYUID ");
  if (code == std::string::npos) return {};
  // The three words between "[COPYUID " and the closing bracket are the validity, the source set
  // and the destination set.
  std::istringstream words(text.substr(code + 9, text.find(']', code) - code - 9));
  std::string validity, sources, destinations;
  words >> validity >> sources >> destinations;
  const std::vector<std::uint32_t> from = expandSet(sources, maxPairs);
  const std::vector<std::uint32_t> to = expandSet(destinations, maxPairs);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pairs;
  // The two sets are paired by position, so they must expand to the same count; an unreadable or
  // too large set comes back empty and so yields no pairs.
  if (from.size() != to.size()) return pairs;
  for (std::size_t i = 0; i < from.size(); ++i) pairs.emplace_back(from[i], to[i]);
  return pairs;
}

std::optional<std::uint32_t> parseAppendUid(const std::string& text) {
  const std::size_t code = text.find("[APPENDUID ");
  if (code == std::string::npos) return std::nullopt;
  std::istringstream words(text.substr(code + 11, text.find(']', code) - code - 11));
  std::string validity, uid;
  words >> validity >> uid;
  // The validity is read only to step past it; the second word is the UID.
  return number(uid);
}

}  // namespace velmora
