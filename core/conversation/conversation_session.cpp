/*
 * Routes each user message either to a shortcut (undo, show more, same senders, write the drafts
 * again) or to the model planner, runs the resulting validated plan with PlanExecutor, and then
 * remembers what the run produced. Remembered lists, draft batches, pending draft instructions and
 * undo groups live on the session between turns. The planner context and the executor options are
 * both rebuilt from them, so a later turn can refer back to earlier results by key. Each path
 * calls runPlan, which runs the plan and then always calls rememberRun before returning the
 * outcome.
 */
#include "core/conversation/conversation_session.hpp"

#include <algorithm>
#include <map>

#include "base/regex.hpp"
#include "base/text.hpp"
#include "core/execution/plan_executor.hpp"
#include "core/planning/plan_summary.hpp"
#include "core/planning/planner.hpp"
#include "core/planning/validate_plan.hpp"

namespace velmora {
namespace {

// Caps on how much history is kept. keepLast trims each collection to its cap, dropping the oldest
// entries.
constexpr std::size_t kRememberedLists = 6;
constexpr std::size_t kRememberedBatches = 6;
constexpr std::size_t kRecentRequests = 4;

// Erases from the front so the newest `count` entries survive. For example, 8 items with a count
// of 6 lose the first 2. Nothing happens when size is already within the count.
template <typename T>
void keepLast(std::vector<T>& items, std::size_t count) {
  if (items.size() > count)
    items.erase(items.begin(), items.end() - static_cast<std::ptrdiff_t>(count));
}

// The vector of pairs acts as a map that keeps insertion order. Updating a key keeps its place; a
// new key goes to the back. Readers take back() as the newest target, so that is the most recently
// added key, not the most recently updated one.
template <typename Value>
void putPending(std::vector<std::pair<std::string, Value>>& map, const std::string& key,
                Value value) {
  const auto found =
      std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == key; });
  if (found != map.end()) {
    found->second = std::move(value);
  } else {
    map.emplace_back(key, std::move(value));
  }
}

// Removes every entry with this key; does nothing when the key is absent.
template <typename Value>
void erasePending(std::vector<std::pair<std::string, Value>>& map, const std::string& key) {
  std::erase_if(map, [&](const auto& e) { return e.first == key; });
}

// Returns a pointer into the vector, or null when the key is absent. A later putPending or
// erasePending on the same vector can leave that pointer dangling, so use it at once.
template <typename Value>
const Value* findPending(const std::vector<std::pair<std::string, Value>>& map,
                         const std::string& key) {
  const auto found =
      std::find_if(map.begin(), map.end(), [&](const auto& e) { return e.first == key; });
  return found == map.end() ? nullptr : &found->second;
}

// Always uses the plural form, for example {2, 5} gives "emails 2, 5" and {3} gives "emails 3".
std::string positionsPhrase(const std::vector<std::int64_t>& positions) {
  std::vector<std::string> numbers;
  for (const std::int64_t p : positions) numbers.push_back(std::to_string(p));
  return "emails " + text::join(numbers, ", ");
}

// Builds a Failed outcome for this turn; the explanation is optional text meant for the user.
TurnOutcome failed(int turn, std::vector<std::string> reasons,
                   std::optional<std::string> explanation = std::nullopt) {
  TurnOutcome outcome{.kind = TurnOutcome::Kind::Failed, .turn = turn};
  outcome.reasons = std::move(reasons);
  outcome.explanation = std::move(explanation);
  return outcome;
}

// Asking again in other words cannot mend a failed model call, so the sentence says what failed.
std::string modelFailureSentence(ai::ModelCallError::Cause cause) {
  using Cause = ai::ModelCallError::Cause;
  // UnreadableReply breaks out of the switch, so it shares the final sentence below with any value
  // not listed.
  switch (cause) {
    case Cause::Unreachable:
      return "I could not reach your AI server, so I did nothing.";
    case Cause::Stalled:
      return "Your AI server stopped answering, so I did nothing.";
    case Cause::TimedOut:
      return "Your AI server took too long to answer, so I did nothing.";
    case Cause::Cancelled:
      return "Stopped. Nothing was changed.";
    case Cause::Redirected:
      return "Your AI server sent the request on to another server, so I did nothing.";
    case Cause::TooLarge:
      return "Your AI server sent an answer too large to read, so I did nothing.";
    case Cause::ErrorStatus:
      return "Your AI server answered with an error, so I did nothing.";
    case Cause::TooSlow:
      return "Your AI model needed longer than I am allowed to wait, so I did nothing.";
    case Cause::BrokenOff:
      return "Your AI server stopped in the middle of its answer, so I did nothing.";
    case Cause::ContextOverflow:
      return "The request did not fit your AI model's context window, so I did nothing.";
    case Cause::UnreadableReply:
      break;
  }
  return "Your AI server sent an answer I could not read, so I did nothing.";
}

// Falls back when the plan gave no summary, so remembered items always carry a description.
std::string orDefault(const std::string& summary, const char* fallback) {
  return summary.empty() ? fallback : summary;
}

// "Ana", "Ana and Bo", "Ana, Bo, Cy", "Ana, Bo, Cy and 2 more".
std::string senderPhrase(const std::vector<std::string>& names) {
  // Two names are joined with "and". Up to three other names are joined with commas. Four or more
  // show the first three plus the rest as a number, for example 5 names give "Ana, Bo, Cy and 2
  // more".
  if (names.size() == 2) return names[0] + " and " + names[1];
  if (names.size() <= 3) return text::join(names, ", ");
  return text::join({names[0], names[1], names[2]}, ", ") + " and " +
         std::to_string(names.size() - 3) + " more";
}

// AllOfThem reads "those emails". One position gives "email 4". Several positions join all but the
// last with commas, for example {2, 5, 7} gives "emails 2, 5 and 7".
std::string emailPhrase(const follow_ups::SenderReference& reference) {
  if (std::holds_alternative<follow_ups::AllOfThem>(reference)) return "those emails";
  const auto& positions = std::get<std::vector<std::int64_t>>(reference);
  if (positions.size() == 1) return "email " + std::to_string(positions[0]);
  std::vector<std::string> numbers;
  for (std::size_t i = 0; i + 1 < positions.size(); ++i)
    numbers.push_back(std::to_string(positions[i]));
  return "emails " + text::join(numbers, ", ") + " and " + std::to_string(positions.back());
}

// What a page of "show more" brought, said once it came; nothing when the search failed, as its
// report says so.
std::string nextPagePhrase(std::optional<std::size_t> found) {
  // Returns an empty string when no count came back, so the search's own failure report speaks
  // instead.
  if (!found) return "";
  if (*found == 0) return "There are no more emails.";
  if (*found == 1) return "Here is the next email.";
  return "Here are the next " + std::to_string(*found) + " emails.";
}

// A capped plan invites "show more" only when the list it continues, the plan's last search,
// came back full.
std::optional<AwaitedSummary> showMoreHintWhenFull(const std::string& summary,
                                                   const std::vector<ValidatedStep>& steps) {
  // Scans from the back, so the last search step is the one judged. With no search step it returns
  // nullopt, and runPlan announces the plan at once.
  const auto search = std::find_if(steps.rbegin(), steps.rend(), [](const ValidatedStep& each) {
    return each.step.type == StepType::SearchEmails;
  });
  if (search == steps.rend()) return std::nullopt;
  const std::optional<std::int64_t> limit =
      search->step.query ? search->step.query->limit : std::nullopt;
  // The hint is added only when both the count and the limit are known and the count reached the
  // limit. With a limit of 20, 20 found adds the hint and 12 found does not. Without a limit the
  // hint is never added.
  return AwaitedSummary{search->step.stepId, [summary, limit](std::optional<std::size_t> found) {
                          const bool full =
                              found && limit && static_cast<std::int64_t>(*found) >= *limit;
                          return full ? withShowMoreHint(summary) : summary;
                        }};
}

}  // namespace

// The same DocumentStore is passed to MailIntelligence, so documents added later through
// addDocument reach content generation too.
ConversationSession::ConversationSession(ConversationSessionOptions options)
    : options_(std::move(options)), documents_(std::make_shared<DocumentStore>()) {
  content_ = std::make_shared<MailIntelligence>(MailIntelligenceOptions{
      .llm = options_.llm, .mailProvider = options_.mailProvider, .documents = documents_});
}

void ConversationSession::addDocument(const std::string& name, const std::string& text) {
  documents_->add(name, text);
}

// Takes the newest entry of pendingDraftEmailsByTarget_. rememberRun only writes that map for
// draft steps that picked positions. The positions fall back to an empty list when none are
// stored.
std::optional<RespondingTo> ConversationSession::currentlyRespondingTo() const {
  if (pendingDraftEmailsByTarget_.empty()) return std::nullopt;
  const auto& [key, description] = pendingDraftEmailsByTarget_.back();
  const auto* positions = findPending(pendingDraftPositionsByTarget_, key);
  return RespondingTo{key, description, positions ? *positions : std::vector<std::int64_t>{}};
}

// The list is trimmed to kRecentRequests entries right after each push.
void ConversationSession::rememberRequest(const std::string& text) {
  recentUserRequests_.push_back(text);
  keepLast(recentUserRequests_, kRecentRequests);
}

// Keys come out oldest first, in the order the lists were remembered.
std::vector<std::string> ConversationSession::rememberedListKeys() const {
  std::vector<std::string> keys;
  for (const RememberedList& list : rememberedLists_) keys.push_back(list.key);
  return keys;
}

// The turn number is raised before any branch, so even a failed shortcut uses up a turn. The order
// of checks matters: undo and show more win outright. A same-senders or write-again shortcut that
// returns nullopt falls through to the planner.
TurnOutcome ConversationSession::send(const std::string& message) {
  const int turn = ++turnCounter_;
  const std::string text(text::trim(message));
  if (follow_ups::isUndoRequest(text)) return undoLast(turn);
  if (const auto more = follow_ups::showMoreRequest(text)) return showMore(turn, *more);
  if (const auto reference = sameSendersIn(text)) {
    if (auto outcome = showSameSenders(turn, *reference, text)) return *outcome;
  }
  if (follow_ups::isWriteAgainRequest(text)) {
    if (auto outcome = writeDraftsAgain(turn, text)) return *outcome;
  }
  return planAndRun(turn, text);
}

// Besides an explicit reference in the text, a bare answer to a pending clarification counts. The
// positions are then read from the original request, with false as the second argument.
std::optional<follow_ups::SenderReference> ConversationSession::sameSendersIn(
    const std::string& text) const {
  if (auto reference = follow_ups::sameSendersReference(text)) return reference;
  if (pendingClarification_ && follow_ups::isSameSendersAnswer(text)) {
    return follow_ups::sameSendersReference(pendingClarification_->originalRequest, false);
  }
  return std::nullopt;
}

// Continues the newest list that came from a search (has a source). For example, a source offset
// of 0 with 10 emails gives next = 10. A request for 25 then asks for limit 35, passes search
// offset 10 for s1, and rememberRun stores offset 10 on the new list so the next page follows on.
TurnOutcome ConversationSession::showMore(int turn, std::optional<int> requested) {
  const auto source =
      std::find_if(rememberedLists_.rbegin(), rememberedLists_.rend(),
                   [](const RememberedList& list) { return list.source.has_value(); });
  if (source == rememberedLists_.rend()) {
    return failed(turn, {"There is no earlier list to continue."},
                  "There is no list to continue yet. Ask me to show some emails first, then say "
                  "\"show more\".");
  }
  const std::size_t next = source->source->offset + source->emails.size();
  // The page size defaults to 10 and is clamped to between 1 and 50.
  const std::size_t size = static_cast<std::size_t>(std::clamp(requested.value_or(10), 1, 50));
  // Fails once the page would end past 500, for example with next at 480 and a page size of 30.
  if (next + size > 500) {
    return failed(turn, {"Paging limit reached."},
                  "I can page back through about 500 emails at a time. Narrow the search (for "
                  "example by sender or date) to reach older ones.");
  }
  MailQuery query = source->source->query;
  query.limit = static_cast<std::int64_t>(next + size);
  const Json plan = {
      {"summaryForUser", "Here are the next emails."},
      {"steps",
       Json::array({Json{{"type", "search_emails"}, {"stepId", "s1"}, {"query", query}}})}};
  const PlanValidationResult validated = validatePlan(plan, {});
  if (!validated.ok) return failed(turn, validated.errors);
  // Stores a normalized phrase rather than the user's wording, so the planner later sees a plain
  // "show more" request.
  rememberRequest(requested ? "show the next " + std::to_string(*requested) : "show more");
  // The summary starts empty and is filled by nextPagePhrase once s1 reports its results or
  // finishes.
  return runPlan(turn, "", validated.steps, {{"s1", next}}, AwaitedSummary{"s1", nextPagePhrase});
}

std::optional<TurnOutcome> ConversationSession::showSameSenders(
    int turn, const follow_ups::SenderReference& reference, const std::string& text) {
  // Uses the newest list that holds emails; counted-only lists are skipped. With no such list it
  // returns nullopt and send falls back to the planner.
  const auto list =
      std::find_if(rememberedLists_.rbegin(), rememberedLists_.rend(),
                   [](const RememberedList& l) { return !l.counted && !l.emails.empty(); });
  if (list == rememberedLists_.rend()) return std::nullopt;
  std::vector<EmailRecord> selected;
  if (std::holds_alternative<follow_ups::AllOfThem>(reference)) {
    selected = list->emails;
  } else {
    // Positions are 1-based. One out-of-range position empties the whole selection, so the request
    // fails rather than answering for a partial set.
    for (const std::int64_t position : std::get<std::vector<std::int64_t>>(reference)) {
      if (position < 1 || position > static_cast<std::int64_t>(list->emails.size())) {
        selected.clear();
        break;
      }
      selected.push_back(list->emails[static_cast<std::size_t>(position - 1)]);
    }
  }
  if (selected.empty()) {
    const std::size_t n = list->emails.size();
    return failed(turn, {"position out of range"},
                  "That list has " + std::to_string(n) + (n == 1 ? " email" : " emails") +
                      "; which number did you mean?");
  }
  // Senders are deduplicated by lowercased address. A later email from the same address overwrites
  // the earlier display name. When the sender has no name, the address is used as the name.
  std::vector<std::string> addresses, names;
  for (const EmailRecord& email : selected) {
    const std::string address = text::toLower(email.from.address);
    const std::string name = email.from.name.value_or(email.from.address);
    const auto known = std::find(addresses.begin(), addresses.end(), address);
    if (known == addresses.end()) {
      addresses.push_back(address);
      names.push_back(name);
    } else {
      names[static_cast<std::size_t>(known - addresses.begin())] = name;
    }
  }
  const std::string summary = "Here are the emails from " + senderPhrase(names) + ", the sender" +
                              (addresses.size() == 1 ? "" : "s") + " of " + emailPhrase(reference) +
                              ". (If you meant the same topic instead, say \"same topic\".)";
  // A single search for any of the selected addresses, capped at 50 results.
  const Json plan = {
      {"summaryForUser", summary},
      {"steps", Json::array({Json{{"type", "search_emails"},
                                  {"stepId", "s1"},
                                  {"query", {{"fromAnyOf", addresses}, {"limit", 50}}}}})}};
  const PlanValidationResult validated = validatePlan(plan, {});
  // An invalid plan returns nullopt, so send hands the text to the planner instead.
  if (!validated.ok) return std::nullopt;
  // Clears the pending clarification, since this message may have been the answer to it.
  pendingClarification_.reset();
  rememberRequest(text);
  return runPlan(turn, summary, validated.steps);
}

std::optional<TurnOutcome> ConversationSession::writeDraftsAgain(int turn,
                                                                 const std::string& text) {
  // Replays the newest pending draft instruction, but only when its target list is still
  // remembered. A list trimmed away by keepLast makes this return nullopt, which sends the text to
  // the planner.
  if (pendingDraftInstructionsByTarget_.empty()) return std::nullopt;
  const auto& [key, instruction] = pendingDraftInstructionsByTarget_.back();
  const std::vector<std::string> keys = rememberedListKeys();
  if (std::find(keys.begin(), keys.end(), key) == keys.end()) return std::nullopt;
  Json target = {{"kind", "resultOfStep"}, {"stepId", key}};
  // A pick is added only for stored, non-empty positions; otherwise the drafts target the whole
  // list.
  if (const auto* positions = findPending(pendingDraftPositionsByTarget_, key);
      positions && !positions->empty()) {
    target["pick"] = {{"positions", *positions}};
  }
  const auto* documents = findPending(pendingDraftDocumentsByTarget_, key);
  const std::string summary = "I will write those drafts again so you can review them.";
  const Json plan = {
      {"summaryForUser", summary},
      {"steps", Json::array({Json{{"type", "draft_replies"},
                                  {"stepId", "s1"},
                                  {"target", target},
                                  {"instruction", instruction},
                                  {"groundingDocumentNames",
                                   documents ? *documents : std::vector<std::string>{}}}})}};
  // Passing the remembered keys lets validation accept a target that names a result of an earlier
  // turn.
  const PlanValidationResult validated = validatePlan(plan, {.priorEmailProducingStepIds = keys});
  if (!validated.ok) return std::nullopt;
  rememberRequest(text);
  return runPlan(turn, summary, validated.steps);
}

PlannerContext ConversationSession::plannerContext() const {
  PlannerContext context;
  context.nowIso = time::formatIso(options_.clock->now());
  context.timeZone = options_.timeZone;
  // Label names and label sizes are best effort. A std::exception from the provider leaves that
  // field at its default, and planning still goes ahead.
  try {
    context.existingLabelNames = options_.mailProvider->listLabelNames();
  } catch (const std::exception&) {
  }
  try {
    std::map<std::string, std::int64_t> sizes;
    for (const auto& [name, size] : options_.mailProvider->listLabelSizes()) {
      sizes[name] = static_cast<std::int64_t>(size);
    }
    context.existingLabelSizes = std::move(sizes);
  } catch (const std::exception&) {
  }
  context.uploadedDocumentNames = documents_->names();
  // A counted list reports its match count and is marked not shown yet. Other lists report how
  // many emails they hold.
  for (const RememberedList& list : rememberedLists_) {
    const auto* instruction = findPending(pendingDraftInstructionsByTarget_, list.key);
    context.previousResults.push_back(
        {.stepId = list.key,
         .description = list.description,
         .count = static_cast<std::int64_t>(list.counted ? list.counted->matchCount
                                                         : list.emails.size()),
         .notShownYet = list.counted.has_value(),
         .pendingDraftInstruction = instruction ? std::optional(*instruction) : std::nullopt});
  }
  for (const RememberedDraftBatch& batch : rememberedDraftBatches_) {
    context.previousDraftBatches.push_back(
        {batch.key, batch.description, static_cast<std::int64_t>(batch.drafts.size())});
  }
  context.recentUserRequests = recentUserRequests_;
  context.respondingTo = currentlyRespondingTo();
  context.justSummarized = lastSummarizedSubset_;
  context.pendingClarification = pendingClarification_;
  context.allowSameTurnDraftAndSend = options_.allowSameTurnDraftAndSend;
  return context;
}

TurnOutcome ConversationSession::planAndRun(int turn, const std::string& text) {
  // Captured before planning, because the branches below reset or replace pendingClarification_.
  const bool clarificationWasPending = pendingClarification_.has_value();
  const PlannerContext context = plannerContext();
  const PlannerOutcome planned =
      planRequest(text, *options_.llm, context,
                  {.allowSameTurnDraftAndSend = options_.allowSameTurnDraftAndSend});
  if (options_.onPlannerTrace) {
    PlannerTrace trace{.turn = turn, .userMessage = text, .context = context};
    switch (planned.kind) {
      case PlannerOutcome::Kind::Plan:
        trace.outcomeKind = "plan";
        trace.summaryForUser = planned.summaryForUser;
        for (const ValidatedStep& step : planned.steps) trace.steps.push_back(step.step);
        trace.attempts = planned.attempts;
        break;
      case PlannerOutcome::Kind::Clarification:
        trace.outcomeKind = "clarification";
        trace.question = planned.question;
        break;
      case PlannerOutcome::Kind::Failed:
        trace.outcomeKind = "failed";
        trace.reasons = planned.reasons;
        trace.attempts = planned.attempts;
        break;
    }
    options_.onPlannerTrace(trace);
  }
  // The request is remembered only after planning, so the context built above lists earlier
  // requests but not this one.
  rememberRequest(text);

  if (planned.kind == PlannerOutcome::Kind::Clarification) {
    // A second clarification in a row fails instead of asking again. The regex matches "draft",
    // "drafts" and "drafting" in either question. The extra advice is given only when no draft
    // batch is remembered.
    if (clarificationWasPending) {
      static const Regex draftWord("\\bdraft");
      const bool aboutDrafts =
          draftWord.test(pendingClarification_->question) || draftWord.test(planned.question);
      pendingClarification_.reset();
      std::optional<std::string> explanation;
      if (rememberedDraftBatches_.empty() && aboutDrafts) {
        explanation =
            "I couldn't work out which draft to send. Ask me to show your drafts first (for "
            "example \"show me my drafts\"), then say which one, like \"send the first one\". Or "
            "ask me to write a reply, and once you've reviewed it I can send it.";
      }
      return failed(turn, {"Still unclear after asking \"" + planned.question + "\""}, explanation);
    }
    // Stores the original request with the question, so sameSendersIn can reread the request when
    // the user answers.
    pendingClarification_ = PendingClarification{text, planned.question};
    TurnOutcome outcome{.kind = TurnOutcome::Kind::Clarification, .turn = turn};
    outcome.question = planned.question;
    return outcome;
  }
  // Any plan or failure ends a pending clarification.
  pendingClarification_.reset();
  if (planned.kind == PlannerOutcome::Kind::Failed) {
    return failed(turn, planned.reasons,
                  planned.modelFailure ? std::optional(modelFailureSentence(*planned.modelFailure))
                                       : std::nullopt);
  }
  // The summary waits for the last search's count only when the planner capped searches. Otherwise
  // it is announced at once.
  return runPlan(turn, planned.summaryForUser, planned.steps, {},
                 planned.searchesCapped
                     ? showMoreHintWhenFull(planned.summaryForUser, planned.steps)
                     : std::nullopt);
}

TurnOutcome ConversationSession::runPlan(int turn, std::string summary,
                                         const std::vector<ValidatedStep>& steps,
                                         const std::map<std::string, std::size_t>& searchOffsets,
                                         std::optional<AwaitedSummary> awaited) {
  // onPlanReady fires once: at once when nothing is awaited, or else from finishSummary.
  const auto announce = [&] {
    if (options_.onPlanReady) options_.onPlanReady(turn, summary, steps);
  };
  // Resetting awaited makes later events skip this branch, so the summary is finished and
  // announced once only.
  const auto finishSummary = [&](std::optional<std::size_t> found) {
    summary = awaited->finish(found);
    awaited.reset();
    announce();
  };
  if (!awaited) announce();
  ExecutorOptions executor;
  executor.mailProvider = options_.mailProvider;
  executor.confirm = options_.confirm;
  executor.content = content_;
  executor.reviewDrafts = options_.reviewDrafts;
  // A counted list gives the executor its query, and every other list gives its emails, both keyed
  // by the remembered key.
  for (const RememberedList& list : rememberedLists_) {
    if (list.counted) {
      executor.priorCountQueries[list.key] = list.counted->query;
    } else {
      executor.priorResults[list.key] = list.emails;
    }
  }
  for (const RememberedDraftBatch& batch : rememberedDraftBatches_) {
    executor.priorDraftBatches[batch.key] = batch.drafts;
  }
  executor.searchOffsets = searchOffsets;
  executor.onEvent = [&](const ExecutorEvent& event) {
    if (awaited) {
      const auto* results = std::get_if<ResultsEvent>(&event);
      const auto* finished = std::get_if<StepFinishedEvent>(&event);
      // A ResultsEvent supplies the count. A StepFinishedEvent for the awaited step, with no
      // results event before it, finishes with nullopt. The summary is finished before the event
      // is forwarded, so onPlanReady precedes onEvent for that event.
      if (results && results->stepId == awaited->stepId) {
        finishSummary(results->emails.size());
      } else if (finished && finished->report.stepId == awaited->stepId) {
        finishSummary(std::nullopt);
      }
    }
    if (options_.onEvent) options_.onEvent(turn, event);
  };
  executor.recordAudit = options_.recordAudit;
  executor.clock = options_.clock;

  ExecutionResult result = PlanExecutor().run(steps, executor);
  // The summary passed on is the finished one, so remembered items use the final wording.
  rememberRun(turn, summary, steps, result, searchOffsets);
  TurnOutcome outcome{.kind = TurnOutcome::Kind::Executed, .turn = turn};
  outcome.summaryForUser = summary;
  outcome.plan = steps;
  outcome.report = std::move(result);
  return outcome;
}

void ConversationSession::rememberRun(int turn, const std::string& summary,
                                      const std::vector<ValidatedStep>& steps,
                                      const ExecutionResult& result,
                                      const std::map<std::string, std::size_t>& searchOffsets) {
  // Keys are prefixed with the turn, so step ids such as s1 from different turns never collide.
  // For example, turn 3 step s1 becomes "t3-s1".
  const std::string prefix = "t" + std::to_string(turn) + "-";
  // Reset on every run, so it stays set only when this run summarized picked positions of an
  // earlier list.
  lastSummarizedSubset_.reset();
  for (const ValidatedStep& validated : steps) {
    const PlanStep& step = validated.step;
    // Only steps that target an earlier result by step id are considered here.
    const bool onEarlierList =
        step.target && step.target->kind == StepTarget::Kind::ResultOfStep && step.target->stepId;
    if (!onEarlierList) continue;
    const std::string& key = *step.target->stepId;
    const auto& pick = step.target->pick;
    const bool hasPositions = pick && pick->positions && !pick->positions->empty();
    if (step.type == StepType::SummarizeEmails && hasPositions) {
      lastSummarizedSubset_ = JustSummarized{key, positionsPhrase(*pick->positions)};
    }
    if (step.type != StepType::DraftReplies) continue;
    // A draft step that produced a batch clears every pending entry for its target. One that
    // produced none records its instruction and documents so a later "write again" can replay
    // them.
    if (result.draftBatchesByStepId.contains(step.stepId)) {
      erasePending(pendingDraftInstructionsByTarget_, key);
      erasePending(pendingDraftEmailsByTarget_, key);
      erasePending(pendingDraftPositionsByTarget_, key);
      erasePending(pendingDraftDocumentsByTarget_, key);
      continue;
    }
    putPending(pendingDraftInstructionsByTarget_, key, step.instruction.value_or(""));
    putPending(pendingDraftDocumentsByTarget_, key,
               step.groundingDocumentNames.value_or(std::vector<std::string>{}));
    // Positions are written or erased together with the phrase, so positions from an earlier
    // attempt never linger.
    if (hasPositions) {
      putPending(pendingDraftEmailsByTarget_, key, positionsPhrase(*pick->positions));
      putPending(pendingDraftPositionsByTarget_, key, *pick->positions);
    } else {
      erasePending(pendingDraftEmailsByTarget_, key);
      erasePending(pendingDraftPositionsByTarget_, key);
    }
  }

  const auto stepById = [&](const std::string& id) -> const PlanStep* {
    for (const ValidatedStep& validated : steps) {
      if (validated.step.stepId == id) return &validated.step;
    }
    return nullptr;
  };
  // A result becomes a list only when its step is among finalReadStepIds and has results. Each
  // such list takes the plan summary as its description.
  for (const ValidatedStep& validated : steps) {
    const std::string& id = validated.step.stepId;
    if (!result.finalReadStepIds.contains(id)) continue;
    const auto emails = result.resultsByStepId.find(id);
    if (emails == result.resultsByStepId.end()) continue;
    RememberedList list{
        .key = prefix + id, .description = orDefault(summary, "results"), .emails = emails->second};
    const PlanStep* step = stepById(id);
    // Only search steps record their query and offset, which showMore needs. The offset defaults
    // to 0 when none was passed.
    if (step && step->type == StepType::SearchEmails && step->query) {
      const auto offset = searchOffsets.find(id);
      list.source =
          RememberedList::Source{*step->query, offset == searchOffsets.end() ? 0 : offset->second};
    }
    rememberedLists_.push_back(std::move(list));
  }
  // Completed count steps with a nonzero count become counted lists, holding a match count and
  // query but no emails.
  for (const StepReport& report : result.stepReports) {
    const PlanStep* step = stepById(report.stepId);
    if (!step || step->type != StepType::CountEmails || report.status != "completed" ||
        report.affectedCount.value_or(0) == 0) {
      continue;
    }
    rememberedLists_.push_back({.key = prefix + report.stepId,
                                .description = orDefault(summary, "count"),
                                .counted = RememberedList::Counted{
                                    *report.affectedCount, step->query.value_or(MailQuery{})}});
  }
  keepLast(rememberedLists_, kRememberedLists);
  // Every draft batch of the run is remembered under its prefixed key; the newest
  // kRememberedBatches are kept.
  for (const auto& [stepId, drafts] : result.draftBatchesByStepId) {
    rememberedDraftBatches_.push_back({prefix + stepId, orDefault(summary, "drafts"), drafts});
  }
  keepLast(rememberedDraftBatches_, kRememberedBatches);
  // Undo actions of one run form a single group, so one undo reverses the whole run.
  if (!result.undoActions.empty()) undoStack_.push_back(result.undoActions);
}

TurnOutcome ConversationSession::undoLast(std::optional<int> turn) {
  // Without a turn, the current counter is used, so no new turn number is spent.
  const int undoTurn = turn.value_or(turnCounter_);
  if (undoStack_.empty()) return {.kind = TurnOutcome::Kind::NothingToUndo, .turn = undoTurn};
  // Pops the newest group and runs each action in order. All change results are collected and the
  // descriptions are joined with "; ".
  const std::vector<UndoAction> actions = std::move(undoStack_.back());
  undoStack_.pop_back();
  std::vector<ChangeResult> results;
  std::vector<std::string> descriptions;
  for (const UndoAction& action : actions) {
    for (ChangeResult& result : action.run()) results.push_back(std::move(result));
    descriptions.push_back(action.description);
  }
  const std::string description = text::join(descriptions, "; ");
  // The audit counts successes and treats every other result as failed. For example, 5 results
  // with 3 succeeded record 3 succeeded and 2 failed.
  if (options_.recordAudit) {
    std::vector<std::string> ids;
    std::size_t succeeded = 0;
    for (const ChangeResult& result : results) {
      ids.push_back(result.emailId);
      if (result.succeeded) ++succeeded;
    }
    options_.recordAudit({.occurredAt = time::formatIso(options_.clock->now()),
                          .stepId = "undo-" + std::to_string(undoTurn),
                          .action = "undo",
                          .provider = options_.mailProvider->providerName(),
                          .emailIds = ids,
                          .note = description,
                          .succeededCount = static_cast<int>(succeeded),
                          .failedCount = static_cast<int>(results.size() - succeeded)});
  }
  TurnOutcome outcome{.kind = TurnOutcome::Kind::Undone, .turn = undoTurn};
  outcome.description = description;
  outcome.results = std::move(results);
  return outcome;
}

}  // namespace velmora
