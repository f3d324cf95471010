/*
 * Points the model's steps at the earlier list the user means, and answers questions by reading
 * emails instead of searching for them again. retargetPositionPicks and redirectStalePicks match
 * each target's resultOfStep key against the lists shown earlier, and move position picks to the
 * latest list unless the request names an older one. removeDuplicateSteps drops repeated steps
 * only when no kept step mentions a dropped id. answerQuestionsBySummary replaces or extends plans
 * for questions with a summarize_emails step. Steps are compared and searched through their
 * serialised text.
 */
#include "core/planning/list_guards.hpp"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fmt/format.h>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "core/planning/position_reference.hpp"
#include "core/planning/raw_steps.hpp"
#include "core/planning/wording_terms.hpp"

namespace velmora {
namespace {

using raw_steps::member;
using raw_steps::resultOfStepKey;
using raw_steps::stepType;

// Null both for a missing key and for a key that matches no shown list.
const PreviousResult* shownListNamed(const std::vector<const PreviousResult*>& lists,
                                     std::optional<std::string_view> key) {
  if (!key) return nullptr;
  for (const PreviousResult* list : lists) {
    if (list->stepId == *key) return list;
  }
  return nullptr;
}

// The pick is absent, or holds positions and nothing else.
bool pickIsAtMostPositions(const Json& target) {
  const Json* pick = member(target, "pick");
  if (pick == nullptr) return true;
  return pick->is_object() && pick->size() == 1 && pick->contains("positions");
}

// The numbers of a pick that holds a positions list and nothing else; nothing otherwise.
std::optional<std::vector<double>> onlyPositions(const Json& target) {
  // Non-numeric entries are skipped; an empty result is skipped by redirectStalePicks.
  const Json* pick = member(target, "pick");
  if (pick == nullptr || !pick->is_object() || pick->size() != 1) return std::nullopt;
  const Json* positions = member(*pick, "positions");
  if (positions == nullptr || !positions->is_array()) return std::nullopt;
  std::vector<double> numbers;
  for (const Json& position : *positions) {
    if (position.is_number()) numbers.push_back(position.get<double>());
  }
  return numbers;
}

// Serialised JSON; text that is not UTF-8 is replaced rather than thrown on.
std::string serialised(const Json& value) {
  // The replace handler swaps invalid UTF-8 for replacement characters instead of throwing, so
  // comparisons cannot fail on odd text.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The id as it appears in serialised steps, double quotes included.
std::string quotedId(const Json& stepId) {
  // A string id already carries its quotes; any other id is wrapped in quotes around its
  // serialised form.
  if (stepId.is_string()) return serialised(stepId);
  return fmt::format("\"{}\"", serialised(stepId));
}

const Regex& moneyPattern() {
  static const Regex pattern(
      R"(\$\s?\d|\d\s?(?:dollars|bucks|k)\b|\b(?:quot(?:e|ed|es|ing|ation)|priced?|cost(?:s|ing)?|how\s+much|amount|estimate[ds]?|charg(?:e|ed|ing))\b)");
  return pattern;
}

bool isQuestion(std::string_view request) {
  // A question either ends in "?" or opens with a question word, optionally after lead-ins such as
  // "ok" or "so".
  static const Regex question(
      R"(\?\s*$|^\s*(?:(?:ok|okay|so|and|hey)[,.]?\s+)*(?:which|what|who|whose|when|where|how\s+much|how\s+many|did|does|do\s+you\s+see|is\s+there|are\s+there|was|were|can\s+you\s+(?:see|find|tell))\b)");
  return question.test(request);
}

Json summaryStep(const Json& stepId, const Json& listKey, std::string_view question) {
  return Json{{"type", "summarize_emails"},
              {"stepId", stepId},
              {"target", Json{{"kind", "resultOfStep"}, {"stepId", listKey}}},
              {"instruction", question}};
}

// A search or count whose text, subjectContains or topic holds a digit or "$" (e.g. topic "$450")
// is treated as hunting for an amount.
bool searchesForAnAmount(const Json& step) {
  const std::string_view type = stepType(step);
  if (type != "search_emails" && type != "count_emails") return false;
  const Json* query = raw_steps::queryOf(step);
  if (query == nullptr) return false;
  for (const char* name : {"text", "subjectContains", "topic"}) {
    const auto value = raw_steps::textMember(*query, name);
    if (value && value->find_first_of("0123456789$") != std::string_view::npos) return true;
  }
  return false;
}

bool showsList(const Json& step, std::string_view key) {
  const Json* target = member(step, "target");
  return stepType(step) == "show_emails" && target != nullptr && resultOfStepKey(*target) == key;
}

// True only when the request talks about money and every step either shows the latest list again
// or searches for an amount; any other step keeps the model's plan.
bool asksAboutAmountsInList(const Json& steps, std::string_view request,
                            std::optional<std::string_view> latestKey) {
  if (!latestKey || !moneyPattern().test(request)) return false;
  return std::all_of(steps.begin(), steps.end(), [&](const Json& step) {
    return showsList(step, *latestKey) || searchesForAnAmount(step);
  });
}

// A pick means specific emails were chosen, so such a plan is not counted as a plain re-show.
bool onlyShowsEarlierResults(const Json& steps) {
  return std::all_of(steps.begin(), steps.end(), [](const Json& step) {
    const Json* target = member(step, "target");
    return stepType(step) == "show_emails" && target != nullptr &&
           raw_steps::textMember(*target, "kind") == "resultOfStep" && !target->contains("pick");
  });
}

const Json* targetKey(const Json& step) {
  const Json* target = member(step, "target");
  return target == nullptr ? nullptr : member(*target, "stepId");
}

// Follows show steps that show other show steps of this plan back to the list they start
// from; nothing when the chain does not end in a text key outside the plan.
std::optional<std::string> listBehindShows(const Json& steps) {
  // Ids are keyed by their serialised form, so "1" and 1 stay distinct; for a repeated id the
  // first step is kept.
  std::unordered_map<std::string, const Json*> stepsById;
  for (const Json& step : steps) {
    if (const Json* id = member(step, "stepId")) stepsById.emplace(serialised(*id), &step);
  }
  const Json* key = targetKey(steps.front());
  // The hop limit ends cycles such as s1 showing s2 and s2 showing s1; a key that names no step of
  // the plan is the list itself, and it must be text.
  for (std::size_t hop = 0; key != nullptr && hop <= steps.size(); ++hop) {
    const auto shown = stepsById.find(serialised(*key));
    if (shown == stepsById.end()) {
      if (!key->is_string()) return std::nullopt;
      return key->get<std::string>();
    }
    key = targetKey(*shown->second);
  }
  return std::nullopt;
}

}  // namespace

Json retargetPositionPicks(Json steps, std::string_view request, const PlannerContext& context) {
  const auto lists = shownLists(context);
  const PreviousResult* latest = latestShownList(context);
  if (latest == nullptr || !steps.is_array()) return steps;
  const bool earlierListNamed = wording::earlierListPattern().test(request);
  for (Json& step : steps) {
    Json* target = member(step, "target");
    if (target == nullptr) continue;
    const PreviousResult* named = shownListNamed(lists, resultOfStepKey(*target));
    if (named == nullptr || !pickIsAtMostPositions(*target)) continue;
    // The named list is kept when it is the latest, when the request uses earlier-list wording, or
    // when the request mentions that list specifically; otherwise the latest list is chosen.
    const bool keepNamed =
        named == latest || earlierListNamed ||
        wording::mentionsListSpecifically(request, named->description, latest->description);
    const PreviousResult& chosen = keepNamed ? *named : *latest;
    // The target changes only when parsePositionReference returns positions for the chosen list's
    // count; the new pick holds exactly those positions.
    if (const auto positions = parsePositionReference(request, chosen.count)) {
      (*target)["stepId"] = chosen.stepId;
      (*target)["pick"] = Json{{"positions", *positions}};
    }
  }
  return steps;
}

Json removeDuplicateSteps(Json steps) {
  if (!steps.is_array()) return steps;
  // A non-object step is an unfamiliar shape, so nothing is dropped.
  if (!std::all_of(steps.begin(), steps.end(), [](const Json& s) { return s.is_object(); })) {
    return steps;
  }
  Json kept = Json::array();
  std::vector<std::string> droppedIds;
  std::unordered_set<std::string> seen;
  for (const Json& step : steps) {
    Json withoutId = step;
    withoutId.erase("stepId");
    // Steps that differ only in stepId share one serialised form, and the first one is kept; a
    // dropped step without a stepId leaves no id to check.
    if (seen.insert(serialised(withoutId)).second) {
      kept.push_back(step);
    } else if (const Json* id = member(step, "stepId")) {
      droppedIds.push_back(quotedId(*id));
    }
  }
  if (droppedIds.empty()) return steps;
  const std::string keptText = serialised(kept);
  // If any kept step's text contains a dropped id, dropping would break that reference, so the
  // plan is returned exactly as it was.
  for (const std::string& id : droppedIds) {
    if (keptText.find(id) != std::string::npos) return steps;
  }
  return kept;
}

Json redirectStalePicks(Json steps, std::string_view request, const PlannerContext& context) {
  const auto lists = shownLists(context);
  // Needs at least two shown lists, and earlier-list wording means an older list is meant.
  if (lists.size() < 2 || !steps.is_array() || wording::earlierListPattern().test(request)) {
    return steps;
  }
  const PreviousResult& latest = *lists.back();
  for (Json& step : steps) {
    Json* target = member(step, "target");
    if (target == nullptr) continue;
    const PreviousResult* named = shownListNamed(lists, resultOfStepKey(*target));
    if (named == nullptr || named == &latest) continue;
    const auto positions = onlyPositions(*target);
    if (!positions || positions->empty() ||
        wording::mentionsListSpecifically(request, named->description, latest.description)) {
      continue;
    }
    // Moved only when the largest position fits the latest list; e.g. positions [2,3] move to a
    // five-email latest list, while [7] stays.
    if (*std::max_element(positions->begin(), positions->end()) <=
        static_cast<double>(latest.count)) {
      (*target)["stepId"] = latest.stepId;
    }
  }
  return steps;
}

AnsweredBySummary answerQuestionsBySummary(Json steps, std::string_view request,
                                           std::optional<std::string_view> latestListKey) {
  if (!isQuestion(request) || !steps.is_array() || steps.empty() ||
      !std::all_of(steps.begin(), steps.end(), [](const Json& s) { return s.is_object(); })) {
    return {std::move(steps), false};
  }
  const std::string_view question = text::trim(request);
  if (asksAboutAmountsInList(steps, request, latestListKey)) {
    // Every step is replaced by one summary step, s1, that reads the latest list with the trimmed
    // request as its instruction.
    return {Json::array({summaryStep("s1", *latestListKey, question)}), true};
  }
  if (onlyShowsEarlierResults(steps)) {
    // When the show chain does not resolve to a text list key, the model's steps stay.
    if (const auto key = listBehindShows(steps)) {
      return {Json::array({summaryStep("s1", *key, question)}), true};
    }
    return {std::move(steps), false};
  }
  if (steps.size() == 1 && stepType(steps[0]) == "search_emails" && moneyPattern().test(request)) {
    const Json searchId = steps[0].value("stepId", Json());
    // The summary id avoids the search's id: a search s2 gives summary s3, and any other id gives
    // s2.
    const char* summaryId = searchId == "s2" ? "s3" : "s2";
    steps.push_back(summaryStep(summaryId, searchId, question));
    return {std::move(steps), true};
  }
  return {std::move(steps), false};
}

}  // namespace velmora
