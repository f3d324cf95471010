/*
 * Corrects how the model's steps use labels and plans label deletion, which the model itself never
 * plans. labelSearches collects pointers to the queries of searches, counts and query-target
 * moves, each paired with the labels its emails are moved to. rewriteOne then turns a label filter
 * into a topic search when that filter would find nothing useful. The deletion helpers read the
 * user's wording with regexes. splitLabelDeletion cuts a trailing deletion clause off a larger
 * request. findLabelToDelete serves requests that only delete a label. appendEmptyLabelDeletion
 * adds a delete_label step once exactly one candidate label remains.
 */
#include "core/planning/label_guards.hpp"

#include <algorithm>
#include <map>
#include <set>

#include <fmt/format.h>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "core/planning/raw_steps.hpp"
#include "core/planning/wording_terms.hpp"
#include "mail/model/label_names.hpp"

namespace velmora {
namespace {

using raw_steps::member;
using raw_steps::queryOf;
using raw_steps::resultOfStepKey;
using raw_steps::stepType;
using raw_steps::textMember;

// Without known label names every lookup sees an empty list; the static vector keeps the returned
// reference valid.
const std::vector<std::string>& labelsOf(const PlannerContext& context) {
  static const std::vector<std::string> none;
  return context.existingLabelNames ? *context.existingLabelNames : none;
}

// The query of a step and where its emails are about to be moved.
struct LabelSearch {
  Json* query = nullptr;
  std::vector<std::string> destinations;
};

using Destinations = std::map<std::string, std::vector<std::string>, std::less<>>;

// Where move steps take the emails of each step they target, by that step's id.
Destinations destinationsByStepId(const Json& steps) {
  Destinations destinations;
  // A step moved by several move steps collects every destination; a move without a resultOfStep
  // key or a text destination is skipped.
  for (const Json& step : steps) {
    const Json* target = member(step, "target");
    const auto key = target == nullptr ? std::nullopt : resultOfStepKey(*target);
    const auto destination = textMember(step, "destinationLabel");
    if (stepType(step) == "move_emails" && key && destination) {
      destinations[std::string(*key)].emplace_back(*destination);
    }
  }
  return destinations;
}

std::vector<std::string> destinationsOf(const Destinations& destinations, const Json& step) {
  const auto id = textMember(step, "stepId");
  const auto found = id ? destinations.find(*id) : destinations.end();
  return found == destinations.end() ? std::vector<std::string>{} : found->second;
}

// The returned pointers point into steps, so steps must not be resized or replaced while they are
// in use; rewriteLabelSearches builds them on its own copy.
std::vector<LabelSearch> labelSearches(Json& steps) {
  const Destinations destinations = destinationsByStepId(steps);
  std::vector<LabelSearch> searches;
  for (Json& step : steps) {
    const std::string_view type = stepType(step);
    if (type == "search_emails" || type == "count_emails") {
      if (Json* query = queryOf(step))
        searches.push_back({query, destinationsOf(destinations, step)});
    } else if (type == "move_emails") {
      Json* target = member(step, "target");
      Json* query = target == nullptr ? nullptr : queryOf(*target);
      const auto destination = textMember(step, "destinationLabel");
      // A move's own query counts only when its target kind is "query", and its single destination
      // is its destinationLabel.
      if (query != nullptr && textMember(*target, "kind") == "query") {
        searches.push_back({query, destination ? std::vector<std::string>{std::string(*destination)}
                                               : std::vector<std::string>{}});
      }
    }
  }
  return searches;
}

// The label is rewritten only when it matches an existing label and either the emails are moving
// into that label, or the label has size zero and labelKeyContains does not find it in the
// request. E.g. a search in an empty "Travel" label loses the label and gets the topic "Travel".
std::optional<std::string> rewriteOne(LabelSearch& search, std::string_view request,
                                      const PlannerContext& context) {
  const auto label = textMember(*search.query, "label");
  if (!label) return std::nullopt;
  const auto existing = matchExistingLabel(*label, labelsOf(context));
  if (!existing) return std::nullopt;
  const bool goingThere = std::any_of(
      search.destinations.begin(), search.destinations.end(),
      [&](const std::string& destination) { return labelKeyEquals(destination, *existing); });
  const bool emptyAndUnnamed =
      labelSize(context, *existing) == 0 && !labelKeyContains(request, *existing);
  if (!goingThere && !emptyAndUnnamed) return std::nullopt;
  search.query->erase("label");
  const auto topic = textMember(*search.query, "topic");
  // A non-blank topic is kept; only a missing or blank topic takes the label's name.
  if (!topic || text::trim(*topic).empty()) (*search.query)["topic"] = *existing;
  // When a label is both a destination and empty, the note about moving is the one returned.
  if (goingThere) {
    return fmt::format(
        "I searched for emails about \"{}\" rather than inside that label, since that is where "
        "they are going.",
        *existing);
  }
  return fmt::format(
      "Your label \"{}\" has no emails, so I searched for emails about \"{}\" instead.", *existing,
      *existing);
}

// Shared opening of both deletion patterns: optional lead-ins, a deletion verb, an optional
// determiner, and group 1, which captures adjectives such as "now-empty " or "unused ".
const char* kDeletionLead =
    R"(^\s*(?:(?:ok|okay|now|and|then|please|can you|could you|i want you to|i'?d like you to)[,.]?\s+)*(?:delete|remove|get rid of)\s+(?:(?:the|my|that|this|our)\s+)?((?:(?:now[- ])?(?:empty|unused|old|extra|duplicate|leftover|blank)\s+)*))";

// Trims, strips quote marks at either end, then trims again; e.g. ` "Receipts" ` becomes Receipts.
std::string cleanLabelName(std::string_view name) {
  static const Regex quotes(R"(^['"‘’“”]+|['"‘’“”]+$)");
  return std::string(text::trim(quotes.replaceAll(text::trim(name), "")));
}

struct DeletionWords {
  std::string adjectives;
  std::string name;
};

// formA reads a name after the label word ("delete the label Receipts"), and formB reads a name
// before it ("delete the Receipts folder"). formA wins whenever it matches. Each form has its own
// test for captures that are not names. An empty formA name, as in "delete the empty label", is
// returned so findLabelToDelete can fall back on the adjectives.
std::optional<DeletionWords> deletionWords(std::string_view request) {
  static const Regex formA(std::string(kDeletionLead) +
                           R"((?:label|folder)s?(?:\s+(?:called|named))?\s*(.*?)\s*[.!]?\s*$)");
  static const Regex formB(std::string(kDeletionLead) + R"((.+?)\s+(?:label|folder)\s*[.!]?\s*$)");
  static const Regex notANameA(R"(^(?:from|off|on|to|of|in|for|with)\b)");
  static const Regex notANameB(
      R"(\b(?:email|emails|message|messages|all|every|from|those|these|them)\b)");
  if (const auto a = formA.search(request)) {
    DeletionWords words{std::string(a->group(request, 1)), cleanLabelName(a->group(request, 2))};
    if (notANameA.test(words.name)) return std::nullopt;
    return words;
  }
  const auto b = formB.search(request);
  if (!b) return std::nullopt;
  DeletionWords words{std::string(b->group(request, 1)), cleanLabelName(b->group(request, 2))};
  if (notANameB.test(words.name)) return std::nullopt;
  return words;
}

// Follows the order of existingLabelNames.
std::vector<std::string> emptyLabels(const PlannerContext& context) {
  std::vector<std::string> empty;
  for (const std::string& label : labelsOf(context)) {
    if (labelSize(context, label) == 0) empty.push_back(label);
  }
  return empty;
}

void addCandidate(std::vector<std::string>& candidates, const std::string& label) {
  if (std::find(candidates.begin(), candidates.end(), label) == candidates.end()) {
    candidates.push_back(label);
  }
}

// Starts one past the step count and counts up until no step uses the id; e.g. steps s1, s2 and s4
// try s4, which is taken, and give s5.
std::string freeStepId(const Json& steps) {
  for (std::size_t k = steps.size() + 1;; ++k) {
    const std::string id = fmt::format("s{}", k);
    const bool taken = std::any_of(steps.begin(), steps.end(), [&](const Json& step) {
      return textMember(step, "stepId") == id;
    });
    if (!taken) return id;
  }
}

}  // namespace

RewrittenLabelSearches rewriteLabelSearches(Json steps, std::string_view request,
                                            const PlannerContext& context) {
  if (!context.existingLabelNames || !steps.is_array()) return {std::move(steps), {}};
  // rewriteOne edits only when it also returns a note, so returning the untouched original when
  // notes stays empty loses no change.
  Json rewritten = steps;
  std::vector<std::string> notes;
  for (LabelSearch& search : labelSearches(rewritten)) {
    const auto note = rewriteOne(search, request, context);
    // Repeated notes are dropped, keeping the order in which they first appeared.
    if (note && std::find(notes.begin(), notes.end(), *note) == notes.end()) notes.push_back(*note);
  }
  if (notes.empty()) return {std::move(steps), {}};
  return {std::move(rewritten), std::move(notes)};
}

LabelDeletionSplit splitLabelDeletion(std::string_view request) {
  // The clause must end the request and must have at least one adjective before label or folder;
  // e.g. "archive the invoices and delete the now-empty label" becomes "archive the invoices" with
  // deleteEmptyLabel set.
  static const Regex clause(
      R"([\s,;]*(?:(?:and|then|also|plus)\s+)?(?:delete|remove|get rid of|trash)\s+(?:the|that|this|my|any|all)?\s*(?:(?:now[- ])?(?:empty|unused|old|extra|duplicate|leftover|blank)\s+)+(?:label|folder)s?\b[^.!?]*[.!?]?\s*$)");
  static const Regex word(R"([a-z]+)", Regex::kCaseSensitive);
  static const std::set<std::string, std::less<>> kFiller = {
      "please", "kindly", "can",  "could", "would", "you", "ok",   "okay", "hey",  "hi",  "and",
      "then",   "also",   "just", "now",   "so",    "i",   "want", "to",   "need", "like"};
  const auto match = clause.search(request);
  if (!match) return {std::string(request), false};
  const std::string_view remainder = request.substr(0, match->begin());
  const std::string lowered = text::toLower(remainder);
  std::size_t words = 0;
  for (const RegexMatch& found : word.searchAll(lowered))
    words += !kFiller.contains(found.group(lowered));
  // With fewer than two non-filler words before the clause, the request only deletes; e.g. "please
  // delete the empty label" stays whole for findLabelToDelete.
  if (words < 2) return {std::string(request), false};
  return {std::string(text::trim(remainder)), true};
}

// A named label must match an existing one. Without a name, the adjectives must ask for an empty,
// unused or blank label, and exactly one label may have size zero.
std::optional<std::string> findLabelToDelete(std::string_view request,
                                             const PlannerContext& context) {
  static const Regex wantsEmpty(R"(empty|unused|blank)");
  if (!context.existingLabelNames) return std::nullopt;
  const auto words = deletionWords(request);
  if (!words) return std::nullopt;
  if (!words->name.empty()) return matchExistingLabel(words->name, labelsOf(context));
  if (!wantsEmpty.test(words->adjectives)) return std::nullopt;
  const auto empty = emptyLabels(context);
  if (empty.size() != 1) return std::nullopt;
  return empty.front();
}

EmptyLabelDeletion appendEmptyLabelDeletion(Json steps, const PlannerContext& context) {
  if (!steps.is_array())
    return {std::move(steps), std::nullopt, std::string(wording::kLabelDeletionFailureNote)};
  // Candidates start as every empty label and gain each existing label the plan searches in; none,
  // or more than one, gives the failure note and no new step.
  std::vector<std::string> candidates = emptyLabels(context);
  for (const Json& step : steps) {
    const Json* target = member(step, "target");
    // A search step's own query is read; any other step counts only through a target of kind
    // "query".
    const Json* query = stepType(step) == "search_emails" ? queryOf(step)
                        : target != nullptr && textMember(*target, "kind") == "query"
                            ? queryOf(*target)
                            : nullptr;
    const auto label = query == nullptr ? std::nullopt : textMember(*query, "label");
    if (!label) continue;
    if (const auto existing = matchExistingLabel(*label, labelsOf(context))) {
      addCandidate(candidates, *existing);
    }
  }
  if (candidates.size() != 1) {
    return {std::move(steps), std::nullopt, std::string(wording::kLabelDeletionFailureNote)};
  }
  const std::string id = freeStepId(steps);
  steps.push_back(
      Json{{"type", "delete_label"}, {"stepId", id}, {"labelName", candidates.front()}});
  return {std::move(steps), candidates.front(), std::nullopt};
}

}  // namespace velmora
