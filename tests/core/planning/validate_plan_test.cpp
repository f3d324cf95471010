/*
 * Tests validatePlan, which takes a candidate plan as JSON plus PlanValidationOptions and returns
 * ok, a list of error strings and the checked steps. Small helpers build the plan and its steps,
 * and errorsOf also checks that ok holds exactly when no errors come back. Shape errors read
 * "path: message" and, when present, stop the reference rules from running. The reference rules
 * check that targets name earlier email lists, that query limits stay within a cap, that sends use
 * drafts from earlier turns, and that stepIds are not repeated. On success each step comes back
 * stripped of unknown members and tagged with a safety class and confirmation flags.
 */
#include "core/planning/validate_plan.hpp"

#include <random>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Wraps steps in a plan whose summary is valid, so any error comes from the steps.
Json planOf(Json steps) {
  return {{"summaryForUser", "I will do it."}, {"steps", std::move(steps)}};
}

// The limit is a Json so tests can pass floats, strings, negatives or 1e30 and reach the limit
// checks.
Json search(const std::string& id, Json limit = 10) {
  return {{"type", "search_emails"}, {"stepId", id}, {"query", {{"limit", std::move(limit)}}}};
}

// A target that names another step's result by its id.
Json resultOf(const std::string& stepId) {
  return {{"kind", "resultOfStep"}, {"stepId", stepId}};
}

Json onTarget(const std::string& type, const std::string& id, Json target) {
  return {{"type", type}, {"stepId", id}, {"target", std::move(target)}};
}

// draftsFromStep names the step whose drafts are sent; it is checked against prior draft and email
// ids in the options.
Json sendFrom(const std::string& id, const std::string& source) {
  return {{"type", "send_drafts"}, {"stepId", id}, {"draftsFromStep", source}};
}

// The fixed instruction keeps the step's shape valid, so only its target decides the outcome.
Json draftReplies(const std::string& id, Json target) {
  Json step = onTarget("draft_replies", id, std::move(target));
  step["instruction"] = "Say yes.";
  return step;
}

// Default options give no prior step ids and the default 500-email limit.
std::vector<std::string> errorsOf(const Json& candidate,
                                  const PlanValidationOptions& options = {}) {
  const auto result = validatePlan(candidate, options);
  // Checked on every call, so each test also confirms that ok and errors agree.
  EXPECT_EQ(result.ok, result.errors.empty());
  return result.errors;
}

// Overwrites or adds one member on a copy, so one field can be broken while the rest stays valid.
Json with(Json step, const std::string& member, Json value) {
  step[member] = std::move(value);
  return step;
}

Json firstStepWith(Json step, const std::string& member, Json value) {
  return planOf({with(std::move(step), member, std::move(value))});
}

TEST(ValidatePlan, ReportsShapeProblemsWithPathAndMessage) {
  const Json move = {{"type", "move_emails"},
                     {"stepId", "s1"},
                     {"target", {{"kind", "query"}, {"query", {{"limit", 5}}}}},
                     {"destinationLabel", "Work"}};
  const Json show = onTarget("show_emails", "s2", resultOf("s1"));
  const Json newEmail = {{"type", "draft_new_email"},
                         {"stepId", "s1"},
                         {"to", {"ann@example.com"}},
                         {"instruction", "Hi."}};
  // Each case pairs a candidate with the exact errors in order; several fields can fail in one
  // case and each gets its own path, such as "steps.1.target.pick.positions.1".
  const std::vector<std::pair<Json, std::vector<std::string>>> cases = {
      {Json::array(), {"plan: Expected object, received array"}},
      {Json::object(), {"summaryForUser: Required", "steps: Required"}},
      {{{"summaryForUser", ""}, {"steps", Json::array()}},
       {"summaryForUser: String must contain at least 1 character(s)",
        "steps: Array must contain at least 1 element(s)"}},
      {planOf({{{"type", "forward_emails"}, {"stepId", "s1"}}}),
       {"steps.0.type: Invalid discriminator value. Expected 'search_emails' | 'count_emails' | "
        "'show_emails' | 'summarize_emails' | 'create_label' | 'delete_label' | 'move_emails' | "
        "'archive_emails' | 'mark_read_state' | 'trash_emails' | 'draft_replies' | "
        "'draft_new_email' | 'send_drafts'"}},
      {planOf({{{"stepId", "s1"}}}),
       {"steps.0.type: Invalid discriminator value. Expected "
        "'search_emails' | 'count_emails' | 'show_emails' | "
        "'summarize_emails' | 'create_label' | 'delete_label' | "
        "'move_emails' | 'archive_emails' | 'mark_read_state' | "
        "'trash_emails' | 'draft_replies' | 'draft_new_email' | "
        "'send_drafts'"}},
      {firstStepWith(move, "target", {{"kind", "latest"}}),
       {"steps.0.target.kind: Invalid discriminator value. Expected 'query' | 'resultOfStep'"}},
      {firstStepWith(move, "destinationLabel", std::string(201, 'x')),
       {"steps.0.destinationLabel: String must contain at most 200 character(s)"}},
      {firstStepWith(move, "destinationLabel", nullptr),
       {"steps.0.destinationLabel: Expected string, received null"}},
      {planOf({search("s1", 2.5)}), {"steps.0.query.limit: Expected integer, received float"}},
      {planOf({search("s1", 0)}), {"steps.0.query.limit: Number must be greater than 0"}},
      {planOf({search("s1", "5")}), {"steps.0.query.limit: Expected number, received string"}},
      {planOf({{{"type", "search_emails"}, {"stepId", ""}, {"query", Json::object()}}}),
       {"steps.0.stepId: String must contain at least 1 character(s)",
        "steps.0.query.limit: Required"}},
      {planOf({search("s1"),
               {{"type", "mark_read_state"},
                {"stepId", "s2"},
                {"target", resultOf("s1")},
                {"markAsRead", "yes"}}}),
       {"steps.1.markAsRead: Expected boolean, received string"}},
      {planOf({search("s1"),
               with(onTarget("summarize_emails", "s2", resultOf("s1")), "instruction", nullptr)}),
       {"steps.1.instruction: Expected string, received null"}},
      {firstStepWith(newEmail, "to", {"ab", "bob@example.com"}),
       {"steps.0.to.0: String must contain at least 3 character(s)"}},
      {firstStepWith(newEmail, "to", Json(std::vector<std::string>(11, "ann@example.com"))),
       {"steps.0.to: Array must contain at most 10 element(s)"}},
      {planOf({search("s1"), onTarget("show_emails", "s2",
                                      {{"kind", "resultOfStep"},
                                       {"stepId", "s1"},
                                       {"pick", {{"positions", {1, 0, 2.5}}}}})}),
       {"steps.1.target.pick.positions.1: Number must be greater than 0",
        "steps.1.target.pick.positions.2: Expected integer, received float"}},
      {planOf(
           {search("s1"),
            onTarget("show_emails", "s2",
                     {{"kind", "resultOfStep"}, {"stepId", "s1"}, {"pick", {{"sender", "ann"}}}})}),
       {"steps.1.target.pick: pick must contain at least one condition"}},
      {planOf({search("s1"),
               onTarget("show_emails", "s2",
                        {{"kind", "resultOfStep"},
                         {"stepId", "s1"},
                         {"pick", {{"anyOf", {Json::object(), {{"isUnread", true}}}}}}})}),
       {"steps.1.target.pick.anyOf.0: a condition must contain at least one field"}},
      {planOf({with(sendFrom("s1", "t1-s2"), "pick", Json::object())}),
       {"steps.0.pick: a draft pick must contain at least one condition"}},
      // The shape is checked first; the reference rules then do not run.
      {planOf({show, search("s1", -1)}), {"steps.1.query.limit: Number must be greater than 0"}},
  };
  // dump() prints the candidate so a failing case can be told apart from the others.
  for (const auto& [candidate, expected] : cases) {
    EXPECT_EQ(errorsOf(candidate), expected) << candidate.dump();
  }
}

TEST(ValidatePlan, RejectsStepListsOutsideOneToTwenty) {
  Json steps = Json::array();
  // Builds 21 valid searches with distinct ids, one past the maximum.
  for (int index = 1; index <= 21; ++index) steps.push_back(search("s" + std::to_string(index)));
  EXPECT_THAT(errorsOf(planOf(steps)),
              ElementsAre("steps: Array must contain at most 20 element(s)"));
  // Dropping the last step leaves 20, the largest accepted count, and this must produce no error
  // at all.
  steps.erase(steps.size() - 1);
  EXPECT_THAT(errorsOf(planOf(steps)), IsEmpty());
}

TEST(ValidatePlan, AcceptsOnlyUtcDateTimes) {
  // Only times ending in Z pass, with or without seconds and fractions. 2024-02-29 passes as a
  // leap day, while 2026-02-30, hour 24, a "+02:00" offset and a bare date fail.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"2026-03-01T09:30Z", true},           {"2026-03-01T09:30:15Z", true},
      {"2026-03-01T09:30:15.123456Z", true}, {"2024-02-29T00:00:00Z", true},
      {"2026-02-30T09:30:00Z", false},       {"2026-03-01T09:30:00+02:00", false},
      {"2026-03-01T24:00:00Z", false},       {"2026-03-01", false},
  };
  for (const auto& [text, valid] : cases) {
    // The same text goes into both bounds, so an invalid value yields exactly two errors, one per
    // field.
    const Json step = {{"type", "count_emails"},
                       {"stepId", "s1"},
                       {"query", {{"receivedAfter", text}, {"receivedBefore", text}}}};
    const std::vector<std::string> expected =
        valid ? std::vector<std::string>{}
              : std::vector<std::string>{"steps.0.query.receivedAfter: Invalid datetime",
                                         "steps.0.query.receivedBefore: Invalid datetime"};
    EXPECT_EQ(errorsOf(planOf({step})), expected) << text;
  }
}

TEST(ValidatePlan, TargetsNameOnlyEarlierEmailLists) {
  const auto refused = [](const std::string& step, const std::string& target) {
    return "Step \"" + step + "\" references \"" + target +
           "\", which is not an earlier step that produces emails.";
  };
  // count_emails produces a number, not a list, so a later step may not target it.
  const Json count = {{"type", "count_emails"}, {"stepId", "s1"}, {"query", Json::object()}};
  // details is checked like a target and must also name an earlier email-producing step.
  const Json newEmailWithDetails = {{"type", "draft_new_email"},
                                    {"stepId", "s2"},
                                    {"to", {"ann@example.com"}},
                                    {"instruction", "Tell her."},
                                    {"details", resultOf("s1")}};
  // Ids from earlier turns are valid targets only when listed in priorEmailProducingStepIds.
  PlanValidationOptions earlierTurn;
  earlierTurn.priorEmailProducingStepIds = {"t1-s1"};
  // Each case shows one way a reference is refused: pointing forward, at a count, at a summary, at
  // itself, or at an unknown earlier-turn id. A show_emails step passes its list on, so trashing
  // its result is accepted.
  const std::vector<std::tuple<Json, PlanValidationOptions, std::vector<std::string>>> cases = {
      {planOf({onTarget("archive_emails", "s1", resultOf("s2")), search("s2")}),
       {},
       {refused("s1", "s2")}},
      {planOf({search("s1"), onTarget("show_emails", "s2", resultOf("s1")),
               onTarget("trash_emails", "s3", resultOf("s2"))}),
       {},
       {}},
      {planOf({count, onTarget("show_emails", "s2", resultOf("s1"))}), {}, {refused("s2", "s1")}},
      {planOf({search("s1"), onTarget("summarize_emails", "s2", resultOf("s1")),
               onTarget("archive_emails", "s3", resultOf("s2"))}),
       {},
       {refused("s3", "s2")}},
      {planOf({onTarget("show_emails", "s1", resultOf("t1-s1"))}), earlierTurn, {}},
      {planOf({onTarget("show_emails", "s1", resultOf("t1-s1"))}), {}, {refused("s1", "t1-s1")}},
      {planOf({onTarget("show_emails", "s1", resultOf("s1"))}), {}, {refused("s1", "s1")}},
      {planOf({search("x"), newEmailWithDetails}), {}, {refused("s2", "s1")}},
      {planOf({search("s1"), newEmailWithDetails}), {}, {}},
  };
  for (const auto& [candidate, options, expected] : cases) {
    EXPECT_EQ(errorsOf(candidate, options), expected) << candidate.dump();
  }
}

TEST(ValidatePlan, LimitsEmailsPerQuery) {
  const auto queryTarget = [](int limit) {
    return Json{{"kind", "query"}, {"query", {{"isUnread", true}, {"limit", limit}}}};
  };
  // maxEmailsPerConfirmation replaces the default cap of 500; both a search limit and a query
  // target are measured against it.
  PlanValidationOptions hundred;
  hundred.maxEmailsPerConfirmation = 100;
  PlanValidationOptions thousand;
  thousand.maxEmailsPerConfirmation = 1000;
  // A search exceeding the cap "requests" that many emails and a query target "targets" them. 1e30
  // is reported as 9223372036854775807, the largest 64-bit signed value, so the huge float is
  // clamped rather than rejected as a non-integer.
  const std::vector<std::tuple<Json, PlanValidationOptions, std::vector<std::string>>> cases = {
      {planOf({search("s1", 500)}), {}, {}},
      {planOf({search("s1", 501)}), {}, {"Step \"s1\" requests 501 emails; the limit is 500."}},
      {planOf({onTarget("archive_emails", "s1", queryTarget(500))}), {}, {}},
      {planOf({onTarget("archive_emails", "s1", queryTarget(501))}),
       {},
       {"Step \"s1\" targets 501 emails; the limit is 500."}},
      {planOf({search("s1", 101)}),
       hundred,
       {"Step \"s1\" requests 101 emails; the limit is 100."}},
      {planOf({onTarget("trash_emails", "s1", queryTarget(101))}),
       hundred,
       {"Step \"s1\" targets 101 emails; the limit is 100."}},
      {planOf({search("s1", 1000), onTarget("show_emails", "s2", queryTarget(1000))}),
       thousand,
       {}},
      {planOf({search("s1", 1e30)}),
       {},
       {"Step \"s1\" requests 9223372036854775807 emails; the limit is 500."}},
  };
  for (const auto& [candidate, options, expected] : cases) {
    EXPECT_EQ(errorsOf(candidate, options), expected) << candidate.dump();
  }
}

TEST(ValidatePlan, SendsOnlyDraftsFromEarlierMessages) {
  const auto refused = [](const std::string& step, const std::string& source) {
    return "Step \"" + step + "\" references drafts from \"" + source +
           "\", which is not an earlier turn's reviewed draft batch or an earlier list of the "
           "user's drafts. Sending must refer to drafts already created and reviewed, or already "
           "shown to the user, in an earlier message, never drafts created or found in this same "
           "request.";
  };
  // "t2-s1" is a reviewed draft batch and "t3-s1" an earlier email list; sending may name either
  // of them.
  PlanValidationOptions earlier;
  earlier.priorDraftProducingStepIds = {"t2-s1"};
  earlier.priorEmailProducingStepIds = {"t3-s1"};
  // allowSameTurnDraftAndSend lets a send use drafts made earlier in the same plan, but only from
  // a step that comes before it.
  PlanValidationOptions sameTurn;
  sameTurn.allowSameTurnDraftAndSend = true;
  const Json drafts = draftReplies("s2", resultOf("s1"));
  // Sending from "t4-s1" fails because that id is in neither prior list of the options.
  const std::vector<std::tuple<Json, PlanValidationOptions, std::vector<std::string>>> cases = {
      {planOf({sendFrom("s1", "t2-s1")}), earlier, {}},
      {planOf({sendFrom("s1", "t3-s1")}), earlier, {}},
      {planOf({sendFrom("s1", "t4-s1")}), earlier, {refused("s1", "t4-s1")}},
      {planOf({search("s1"), drafts, sendFrom("s3", "s2")}), {}, {refused("s3", "s2")}},
      {planOf({search("s1"), drafts, sendFrom("s3", "s2")}), sameTurn, {}},
      {planOf({sendFrom("s1", "s3"), search("s2"), draftReplies("s3", resultOf("s2"))}),
       sameTurn,
       {refused("s1", "s3")}},
      // A search in the same request never counts as a list of the user's drafts.
      {planOf({search("s1"), sendFrom("s2", "s1")}), sameTurn, {refused("s2", "s1")}},
  };
  for (const auto& [candidate, options, expected] : cases) {
    EXPECT_EQ(errorsOf(candidate, options), expected) << candidate.dump();
  }
}

TEST(ValidatePlan, ReportsDuplicateIdsAndKeepsCheckingTheStep) {
  // Every repeat of an id after the first is reported, and the step with the repeated id is still
  // checked, so its limit error appears between the two duplicate messages.
  EXPECT_THAT(
      errorsOf(planOf({search("s1"), search("s1", 501), search("s1")})),
      ElementsAre("Duplicate stepId \"s1\".", "Step \"s1\" requests 501 emails; the limit is 500.",
                  "Duplicate stepId \"s1\"."));
  // Reference checks still run on the step with the repeated id, so it gets both errors.
  EXPECT_THAT(errorsOf(planOf({search("s1"), onTarget("show_emails", "s1", resultOf("s2"))})),
              ElementsAre("Duplicate stepId \"s1\".",
                          "Step \"s1\" references \"s2\", which is not an earlier step that "
                          "produces emails."));
}

TEST(ValidatePlan, ReturnsCleanedStepsWithTheirConfirmations) {
  Json steps = Json::array();
  // The unknown members "note" and "colour" must be dropped from the returned step.
  steps.push_back(with(search("s1"), "note", "extra"));
  steps.back()["query"]["colour"] = "red";
  steps.push_back(draftReplies("s2", resultOf("s1")));
  steps.push_back(onTarget("trash_emails", "s3", resultOf("s1")));
  steps.push_back({{"type", "create_label"}, {"stepId", "s4"}, {"labelName", "Kept"}});
  steps.push_back(sendFrom("s5", "t1-s2"));
  PlanValidationOptions options;
  // Needed so the send in step s5 passes and the whole plan is accepted.
  options.priorDraftProducingStepIds = {"t1-s2"};
  const auto result = validatePlan(planOf(steps), options);
  ASSERT_TRUE(result.ok) << testing::PrintToString(result.errors);
  ASSERT_EQ(result.steps.size(), 5u);

  // The dump shows member order type, stepId, query and no extra members.
  EXPECT_EQ(Json(result.steps[0].step).dump(),
            R"({"type":"search_emails","stepId":"s1","query":{"limit":10}})");
  // A draft step that gives no grounding documents comes back with an empty list.
  EXPECT_EQ(result.steps[1].step.groundingDocumentNames, std::vector<std::string>{});
  // Rows follow the five steps in order: search, draft reply, trash, create label, send. Trash and
  // send need two confirmations, drafting and label creation one, and reading none.
  const std::vector<std::tuple<SafetyClass, bool, bool>> flags = {
      {SafetyClass::Read, false, false},      {SafetyClass::Draft, true, false},
      {SafetyClass::Destructive, true, true}, {SafetyClass::Write, true, false},
      {SafetyClass::Send, true, true},
  };
  for (std::size_t index = 0; index < flags.size(); ++index) {
    const auto& [safetyClass, confirm, confirmTwice] = flags[index];
    EXPECT_EQ(result.steps[index].safetyClass, safetyClass) << index;
    EXPECT_EQ(result.steps[index].requiresConfirmation, confirm) << index;
    EXPECT_EQ(result.steps[index].requiresDoubleConfirmation, confirmTwice) << index;
  }
}

// Any JSON at any place: wrong types, deep nesting, huge lists. It must answer, not throw.
Json randomJson(std::mt19937& random, int depth) {
  // Leaves mix wrong types, boundary numbers, empty text, an invalid date and strings that match
  // real keys and kinds, so random trees sometimes get past the early checks.
  const std::vector<Json> leaves = {nullptr,
                                    true,
                                    -1,
                                    0,
                                    2.5,
                                    1e308,
                                    "",
                                    "s1",
                                    "query",
                                    "search_emails",
                                    "resultOfStep",
                                    "2026-02-30T00:00Z"};
  // Past depth 4 the modulus is 1, so choice is 0 and only leaves are produced, which keeps the
  // recursion shallow.
  const int choice = static_cast<int>(random() % (depth > 4 ? 1 : 3));
  if (choice == 0) return leaves[random() % leaves.size()];
  const std::vector<std::string> names = {"type",           "stepId", "query", "target",
                                          "kind",           "limit",  "pick",  "steps",
                                          "summaryForUser", "anyOf",  "to"};
  Json value = choice == 1 ? Json::array() : Json::object();
  // From zero to three children, so empty arrays and objects also appear.
  const int size = static_cast<int>(random() % 4);
  for (int index = 0; index < size; ++index) {
    if (value.is_array()) {
      value.push_back(randomJson(random, depth + 1));
    } else {
      // Keys come from real plan member names, so objects look partly like steps or targets.
      value[names[random() % names.size()]] = randomJson(random, depth + 1);
    }
  }
  return value;
}

TEST(ValidatePlan, AnswersAnyJsonWithoutThrowing) {
  // A fixed seed makes the 2000 candidates the same on every run.
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    Json candidate = randomJson(random, 0);
    // Every second round wraps two random values as steps, so the step checks run and not only the
    // top-level ones.
    if (round % 2 == 0) candidate = planOf(Json::array({candidate, randomJson(random, 0)}));
    EXPECT_NO_THROW(validatePlan(candidate, {})) << candidate.dump();
  }
  // The text nests 200000 arrays, and it is parsed twice: once into a step and once into the
  // summary.
  const std::string deep = std::string(200000, '[') + std::string(200000, ']');
  Json deepPlan = planOf(Json::array());
  deepPlan["steps"].push_back(Json::parse(deep));
  deepPlan["summaryForUser"] = Json::parse(deep);
  // Exactly two errors appear, both at the top level of their field, so the deep inner arrays are
  // never walked.
  EXPECT_THAT(validatePlan(deepPlan, {}).errors,
              ElementsAre("summaryForUser: Expected string, received array",
                          "steps.0: Expected object, received array"));

  Json huge = planOf(Json::array());
  // 5000 steps, all with id "s1", are over the 20-step cap and are all duplicates.
  for (int index = 0; index < 5000; ++index) huge["steps"].push_back(search("s1"));
  const auto result = validatePlan(huge, {});
  ASSERT_FALSE(result.errors.empty());
  // The length error comes first; only the first error is asserted.
  EXPECT_EQ(result.errors.front(), "steps: Array must contain at most 20 element(s)");
}

}  // namespace
}  // namespace velmora
