/*
 * Narrows an earlier email list to what a pick describes, and words the error for positions past
 * the list's end. fitsMembers checks whichever of the sender, subject and unread members are set.
 * fitsAlternative adds a topic check against precomputed match sets. applyPick selects positions
 * first, then applies both checks.
 */
#include "core/execution/apply_pick.hpp"

#include <algorithm>

#include "base/text.hpp"
#include "mail/model/sender_matches.hpp"

namespace velmora {
namespace {

bool fitsMembers(const EmailRecord& email, const std::optional<std::string>& fromContains,
                 const std::optional<std::string>& subjectContains,
                 const std::optional<bool>& isUnread) {
  if (fromContains && !senderMatches(email.from, *fromContains)) return false;
  if (subjectContains && !text::containsIgnoreCase(email.subject, *subjectContains)) return false;
  if (isUnread && email.isUnread != *isUnread) return false;
  return true;
}

bool fitsAlternative(const EmailRecord& email, const PickCondition& condition,
                     const TopicMatches& topics) {
  if (!fitsMembers(email, condition.fromContains, condition.subjectContains, condition.isUnread)) {
    return false;
  }
  if (!condition.topic) return true;
  const auto matches = topics.find(*condition.topic);
  // A topic absent from the map matches no email.
  return matches != topics.end() && matches->second.contains(email.id);
}

std::string positionsBeyond(const std::vector<std::int64_t>& positions, std::size_t length) {
  std::vector<std::string> beyond;
  for (const std::int64_t position : positions) {
    // Only positions past the end are reported; 0 or a negative position is not.
    if (position > static_cast<std::int64_t>(length)) beyond.push_back(std::to_string(position));
  }
  return text::join(beyond, ", ");
}

}  // namespace

std::optional<std::string> positionError(const std::vector<std::int64_t>& positions,
                                         std::size_t length, const std::string& listWords,
                                         const std::string& itemWord) {
  const std::string beyond = positionsBeyond(positions, length);
  if (beyond.empty()) return std::nullopt;
  // Positions 3 and 7 in a 5-item list give "You asked for position 7, but the earlier list only
  // had 5 emails.", and a one-item list drops the plural s.
  return "You asked for position " + beyond + ", but " + listWords + " only had " +
         std::to_string(length) + " " + itemWord + (length == 1 ? "" : "s") + ".";
}

// Positions, then the pick's own members, then its alternatives.
TargetResolution applyPick(const std::vector<EmailRecord>& list,
                           const std::optional<EmailPick>& pick, const TopicMatches& topics) {
  if (!pick) return {.emails = list};
  std::vector<EmailRecord> kept;
  if (pick->positions) {
    if (auto error = positionError(*pick->positions, list.size(), "the earlier list", "email")) {
      // One out-of-range position fails the whole pick with no emails, rather than keeping the
      // positions that exist.
      return {.error = error};
    }
    kept = atPositions(list, *pick->positions);
  } else {
    kept = list;
  }
  std::erase_if(kept, [&](const EmailRecord& email) {
    if (!fitsMembers(email, pick->fromContains, pick->subjectContains, pick->isUnread)) return true;
    // With anyOf set, an email must also fit at least one alternative, so an empty anyOf removes
    // every email.
    if (!pick->anyOf) return false;
    return std::none_of(pick->anyOf->begin(), pick->anyOf->end(),
                        [&](const PickCondition& c) { return fitsAlternative(email, c, topics); });
  });
  return {.emails = std::move(kept)};
}

}  // namespace velmora
