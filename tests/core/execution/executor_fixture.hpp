/*
 * Sets up a gtest fixture for plan-executor tests. It holds a demo mailbox driven by a fixed
 * clock, an Ollama client pointed at a fake model server, and mail intelligence built on both.
 * options() wires the executor callbacks: confirmations come from a queue of scripted answers,
 * falling back to approving what was shown; draft reviews come from an optional function; events,
 * audit entries and requested pauses are recorded in member vectors. run() validates plan JSON
 * after telling the validator which step ids earlier turns already produced, then executes the
 * validated steps. snapshot() captures mailbox state so tests can compare it before and after.
 */
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <set>

#include "ai/ollama_client.hpp"
#include "core/execution/plan_executor.hpp"
#include "core/planning/validate_plan.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::testing {

using Answer = std::function<ConfirmationAnswer(const ConfirmationRequest&, int round)>;

// Approves the request with only the emails ticked by default, keeping the order of
// request.emails.
inline ConfirmationAnswer approveAsShown(const ConfirmationRequest& request, int) {
  std::vector<std::string> ticked;
  for (const auto& item : request.emails) {
    if (item.includedByDefault) ticked.push_back(item.id);
  }
  // When no emails are listed, the answer carries no selection at all. So an empty selection is
  // sent only when emails were listed but none was ticked by default.
  if (request.emails.empty()) return {true, std::nullopt};
  return {true, ticked};
}

// Refuses every request and selects nothing.
inline ConfirmationAnswer decline(const ConfirmationRequest&, int) {
  return {false, std::nullopt};
}

// A demo mailbox at a fixed moment, a fake model server and the real intelligence over it;
// confirmations and reviews are answered from scripts, and everything a run emits is kept.
class ExecutorFixture : public ::testing::Test {
 protected:
  // clock and server are declared before the other members, so both exist before this body runs.
  // The mailbox reads the clock and the client reads server.baseUrl(). provider aliases the same
  // mailbox as a MailProvider, while tests keep DemoMailbox-only calls such as drafts().
  ExecutorFixture() {
    mailbox = std::make_shared<DemoMailbox>(clock);
    provider = mailbox;
    llm = std::make_shared<ai::OllamaClient>(std::make_shared<net::CurlHttpClient>(),
                                             ai::OllamaOptions{.baseUrl = server.baseUrl()});
    content = std::make_shared<MailIntelligence>(MailIntelligenceOptions{
        .llm = llm, .mailProvider = provider, .documents = std::make_shared<DocumentStore>()});
  }

  // Builds fresh options on each call, so a test can overwrite fields such as mailProvider or
  // confirm before handing them to run.
  ExecutorOptions options() {
    ExecutorOptions o;
    o.mailProvider = provider;
    o.content = content;
    // Every request is recorded in asked before it is answered. Scripted answers are used front
    // first, one per request, and once the queue is empty each further request is approved as
    // shown.
    o.confirm = [this](const ConfirmationRequest& request, int round) {
      asked.push_back(request);
      if (answers.empty()) return approveAsShown(request, round);
      Answer next = answers.front();
      answers.pop_front();
      return next(request, round);
    };
    o.reviewDrafts = [this](const DraftReviewRequest& request) {
      reviewed.push_back(request);
      // With no review function set, the default-constructed DraftReviewAnswer is returned.
      return review ? review(request) : DraftReviewAnswer{};
    };
    o.onEvent = [this](const ExecutorEvent& event) {
      // Events are stored as Json so tests can index fields such as "type" and "emails".
      Json json = event;
      events.push_back(json);
    };
    o.recordAudit = [this](const ActivityEntry& entry) { audits.push_back(entry); };
    // The executor gets its own FixedClock, started at the fixture clock's time when the options
    // are built.
    o.clock = std::make_shared<time::FixedClock>(clock.now());
    // Nothing actually waits: each requested pause is recorded in milliseconds and the call
    // returns at once.
    o.sleep = [this](std::chrono::milliseconds wait) { sleeps.push_back(wait.count()); };
    return o;
  }

  // Keys of prior results and prior count queries are declared as earlier email-producing steps,
  // and keys of prior draft batches as draft-producing ones, so plans that refer to them validate.
  // Ids already in validation are kept. A failed validation is recorded by a non-fatal EXPECT, so
  // execution still goes ahead with whatever steps were returned.
  ExecutionResult run(const std::string& planJson, ExecutorOptions runOptions,
                      PlanValidationOptions validation = {}) {
    for (const auto& [key, list] : runOptions.priorResults) {
      validation.priorEmailProducingStepIds.push_back(key);
    }
    for (const auto& [key, query] : runOptions.priorCountQueries) {
      validation.priorEmailProducingStepIds.push_back(key);
    }
    for (const auto& [key, batch] : runOptions.priorDraftBatches) {
      validation.priorDraftProducingStepIds.push_back(key);
    }
    const PlanValidationResult validated = validatePlan(Json::parse(planJson), validation);
    EXPECT_TRUE(validated.ok) << (validated.errors.empty() ? "" : validated.errors.front());
    return PlanExecutor().run(validated.steps, runOptions);
  }
  // Uses the fixture's default options, so confirmations follow the answers queue.
  ExecutionResult run(const std::string& planJson) { return run(planJson, options()); }

  std::vector<std::string> eventTypes() const {
    std::vector<std::string> types;
    for (const Json& event : events) types.push_back(event["type"]);
    return types;
  }

  // Every message with its set of labels and read state, Trash included, in id order.
  std::map<std::string, std::pair<std::set<std::string>, bool>> snapshot() {
    std::map<std::string, std::pair<std::set<std::string>, bool>> state;
    // Two passes: the empty label leaves the query without a label filter, and the second pass
    // asks for "trash". Entries are keyed by id, so a message returned by both passes appears
    // once, with the later pass winning.
    for (const char* label : {"", "trash"}) {
      // Each pass sees at most 500 messages.
      MailQuery query{.limit = 500};
      if (*label) query.label = label;
      for (const EmailRecord& email : mailbox->searchEmails(query)) {
        state[email.id] = {{email.labels.begin(), email.labels.end()}, email.isUnread};
      }
    }
    return state;
  }

  // Declared first among the members because the constructor and options() read it.
  time::FixedClock clock{*time::parseIso("2026-12-15T09:30:00.000Z")};
  fakes::FakeModelServer server;
  std::shared_ptr<DemoMailbox> mailbox;
  std::shared_ptr<MailProvider> provider;
  std::shared_ptr<ai::LlmClient> llm;
  std::shared_ptr<MailIntelligence> content;
  // Consumed one per confirmation request by the confirm callback in options().
  std::deque<Answer> answers;
  std::function<DraftReviewAnswer(const DraftReviewRequest&)> review;
  std::vector<ConfirmationRequest> asked;
  std::vector<DraftReviewRequest> reviewed;
  std::vector<Json> events;
  std::vector<ActivityEntry> audits;
  // Each entry is one requested pause in milliseconds, in request order.
  std::vector<long long> sleeps;
};

}  // namespace velmora::testing
