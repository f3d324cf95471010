/*
 * Trims the model's raw planning steps back to the filters the user's words ask for. Each guard
 * takes the steps by value and edits every nested object in place through forEachObject, so any
 * JSON shape is accepted and parts it does not recognise stay as they were.
 * pruneUnrequestedFilters reads the wording once with askedFilters and then strips filters from
 * query-like objects. capUnnumberedSearches lowers limits only when every step is a search and the
 * request names no number, and it reports what it lowered.
 */
#include "core/planning/filter_guards.hpp"

#include <array>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "core/planning/raw_steps.hpp"

namespace velmora {
namespace {

// The limit an unnumbered search is given; it is also returned as CappedSearches::cap.
constexpr int kUnnumberedSearchCap = 25;

// Calls visit on every object at any depth, the outer one before what it holds.
template <typename Visit>
void forEachObject(Json& value, const Visit& visit) {
  // An object is visited before its members, so a member that visit erases is never entered.
  if (value.is_object()) {
    visit(value);
    for (auto& [name, member] : value.items()) forEachObject(member, visit);
  } else if (value.is_array()) {
    for (Json& element : value) forEachObject(element, visit);
  }
}

// An object with only hasAttachment is not query-like, so it keeps that filter.
bool isQueryLike(const Json& object) {
  static constexpr std::array kMarkers = {"limit", "receivedAfter", "fromContains", "isUnread",
                                          "label"};
  for (const char* marker : kMarkers) {
    if (object.contains(marker)) return true;
  }
  return false;
}

struct AskedFilters {
  bool readState = false;
  bool attachment = false;
  bool label = false;
};

AskedFilters askedFilters(std::string_view wording) {
  // The attachment pattern has no word boundaries, unlike the other two, so it matches inside
  // longer words.
  static const Regex readState(R"(\b(unread|read|new|unopened|opened|seen)\b)");
  static const Regex attachment(R"(attach|file|pdf|document|docx|spreadsheet|picture|photo|image)");
  static const Regex label(
      R"(\b(label|labelled|labeled|folder|inbox|drafts?|spam|junk|trash|bin|starred?|sent|important|archive[d]?|category|tagged)\b)");
  return {readState.test(wording), attachment.test(wording), label.test(wording)};
}

}  // namespace

Json dropFalseNeedsReply(Json steps) {
  forEachObject(steps, [](Json& object) {
    const auto found = object.find("needsReply");
    // Only a boolean false is erased; true, or "false" written as text, stays.
    if (found != object.end() && found->is_boolean() && !found->get<bool>()) object.erase(found);
  });
  return steps;
}

Json pruneUnrequestedFilters(Json steps, std::string_view planningWording) {
  const AskedFilters asked = askedFilters(planningWording);
  forEachObject(steps, [&](Json& object) {
    if (!isQueryLike(object)) return;
    if (!asked.readState) object.erase("isUnread");
    if (!asked.attachment) object.erase("hasAttachment");
    const auto label = raw_steps::textMember(object, "label");
    // A label stays when the wording has a label word or contains the label's own text, ignoring
    // case; e.g. label "Receipts" survives the wording "show receipts from May".
    if (label && !asked.label && !text::containsIgnoreCase(planningWording, *label)) {
      object.erase("label");
    }
  });
  return steps;
}

CappedSearches capUnnumberedSearches(Json steps, std::string_view request) {
  static const Regex numbered(
      R"(\d|\b(?:one|two|three|four|five|six|seven|eight|nine|ten|eleven|twelve|fifteen|twenty|thirty|fifty|hundred)\b)");
  // Returns the steps unchanged when they are not a non-empty list or when the request has a digit
  // or number word; e.g. "show 50 emails" keeps its limit.
  if (!steps.is_array() || steps.empty() || numbered.test(request)) return {std::move(steps), {}};
  for (const Json& step : steps) {
    // A single step of another type leaves the whole plan uncapped.
    if (raw_steps::stepType(step) != "search_emails") return {std::move(steps), {}};
  }
  bool capped = false;
  std::vector<long long> lowered;
  forEachObject(steps, [&](Json& object) {
    const auto limit = object.find("limit");
    // A limit of 500 becomes 25 and 500 is recorded; a fractional limit is lowered but not
    // recorded.
    if (limit != object.end() && limit->is_number() && *limit > kUnnumberedSearchCap) {
      if (limit->is_number_integer()) lowered.push_back(limit->get<long long>());
      *limit = kUnnumberedSearchCap;
      capped = true;
    }
  });
  return {std::move(steps), capped ? std::optional(kUnnumberedSearchCap) : std::nullopt,
          std::move(lowered)};
}

}  // namespace velmora
