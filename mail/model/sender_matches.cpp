/*
 * Decides whether a sender fits a needle a person typed. SenderMatcher lowers the needle and
 * splits it into ASCII words once. Each sender is lowered into one "name address" text. That text
 * is checked for the whole needle as a substring, then for every needle word as a whole word.
 */
#include "mail/model/sender_matches.hpp"

#include <algorithm>

#include "base/text.hpp"

namespace velmora {
namespace {

// Only ASCII, so bytes of other scripts separate words like punctuation does.
bool isWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Runs of a-z and 0-9 in an already lower-cased text.
std::vector<std::string> words(std::string_view lowered) {
  std::vector<std::string> found;
  for (std::size_t i = 0; i < lowered.size();) {
    if (!isWordCharacter(lowered[i])) {
      ++i;
      continue;
    }
    const std::size_t begin = i;
    while (i < lowered.size() && isWordCharacter(lowered[i])) ++i;
    found.emplace_back(lowered.substr(begin, i - begin));
  }
  return found;
}

// Whether the word stands in the text as a whole word (not inside a longer run of a-z, 0-9).
bool containsWord(std::string_view lowered, std::string_view word) {
  // Searching again from at + 1 tries every occurrence, so a hit inside "johnson" does not hide a
  // later whole "john".
  for (std::size_t at = lowered.find(word); at != std::string_view::npos;
       at = lowered.find(word, at + 1)) {
    const std::size_t end = at + word.size();
    const bool startsWord = at == 0 || !isWordCharacter(lowered[at - 1]);
    const bool endsWord = end == lowered.size() || !isWordCharacter(lowered[end]);
    if (startsWord && endsWord) return true;
  }
  return false;
}

}  // namespace

std::string loweredSenderText(const EmailAddress& sender) {
  return text::toLower(sender.name.value_or("") + " " + sender.address);
}

SenderMatcher::SenderMatcher(std::string_view needle)
    : loweredNeedle_(text::toLower(needle)), needleWords_(words(loweredNeedle_)) {}

bool SenderMatcher::matches(const EmailAddress& sender) const {
  return matchesLowered(loweredSenderText(sender));
}

bool SenderMatcher::matchesLowered(std::string_view loweredSender) const {
  // An empty needle is found at offset 0 and matches every sender.
  if (loweredSender.find(loweredNeedle_) != std::string_view::npos) return true;
  // A needle with no ASCII words, such as "@", gets only the substring test.
  return !needleWords_.empty() &&
         std::all_of(needleWords_.begin(), needleWords_.end(),
                     [&](const std::string& word) { return containsWord(loweredSender, word); });
}

bool senderMatches(const EmailAddress& sender, std::string_view needle) {
  return SenderMatcher(needle).matches(sender);
}

}  // namespace velmora
