/*
 * Builds a ConversationSession test harness whose callbacks record everything the session reports:
 * audits, planner traces, plan summaries, executor events, confirmation requests and draft
 * reviews. The model client talks to a local fake server, so each plan() call queues one scripted
 * chat reply for the next planner call, and the client's sleep hook returns at once. The demo
 * mailbox and the session clock start from the same fixed instant, so dates in plans resolve the
 * same way on every run. Tests set approve or review before driving the session and read the
 * recorded vectors afterwards.
 */
#pragma once

#include <gtest/gtest.h>

#include "ai/ollama_client.hpp"
#include "core/conversation/conversation_session.hpp"
#include "mail/demo/demo_data.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::testing {

// A session over a fixed-time demo mailbox and a fake model server whose planner replies the
// test scripts; every card is approved as shown unless a test says otherwise.
class SessionFixture : public ::testing::Test {
 protected:
  explicit SessionFixture(std::vector<DemoSample> samples = demoSamples()) {
    mailbox = std::make_shared<DemoMailbox>(clock, samples);
    ConversationSessionOptions options;
    options.llm = std::make_shared<ai::OllamaClient>(
        std::make_shared<net::CurlHttpClient>(),
        ai::OllamaOptions{.baseUrl = server.baseUrl(), .sleep = [](std::chrono::milliseconds) {}});
    options.mailProvider = mailbox;
    options.timeZone = "UTC";
    // The session gets its own FixedClock built from the fixture clock's current time, so both
    // start together.
    options.clock = std::make_shared<time::FixedClock>(clock.now());
    options.recordAudit = [this](const ActivityEntry& entry) { audits.push_back(entry); };
    options.onPlannerTrace = [this](const PlannerTrace& trace) { traces.push_back(trace); };
    // eventsBefore lets a test tell whether a summary was said before or after given executor
    // events.
    options.onPlanReady = [this](int, const std::string& summary, const auto&) {
      said.push_back({summary, events.size()});
    };
    options.onEvent = [this](int, const ExecutorEvent& event) { events.push_back(event); };
    // Declines with no ids when approve is false; otherwise approves every listed email id, e.g.
    // emails m1, m3 give {true, {m1, m3}}, and nullopt when the request lists no emails.
    options.confirm = [this](const ConfirmationRequest& request, int round) {
      asked.push_back(request);
      if (!approve) return ConfirmationAnswer{false, std::nullopt};
      std::vector<std::string> ids;
      for (const auto& item : request.emails) ids.push_back(item.id);
      (void)round;
      return ConfirmationAnswer{true, request.emails.empty() ? std::nullopt : std::optional(ids)};
    };
    options.reviewDrafts = [this](const DraftReviewRequest& request) {
      reviews.push_back(request);
      // With no review function set, a default-constructed answer is returned.
      return review ? review(request) : DraftReviewAnswer{};
    };
    session = std::make_unique<ConversationSession>(std::move(options));
  }

  // The model answers the next planner call with this plan.
  void plan(const std::string& responseJson) {
    server.addChatReply({.content = Json::parse(responseJson)});
  }

  // Keeps only the ResultsEvent entries, in the order they arrived.
  std::vector<ResultsEvent> shown() const {
    std::vector<ResultsEvent> lists;
    for (const ExecutorEvent& event : events) {
      if (const auto* results = std::get_if<ResultsEvent>(&event)) lists.push_back(*results);
    }
    return lists;
  }

  // Declared first, so it is set before the constructor body reads it.
  time::FixedClock clock{*time::parseIso("2026-12-15T09:30:00.000Z")};
  fakes::FakeModelServer server;
  std::shared_ptr<DemoMailbox> mailbox;
  std::unique_ptr<ConversationSession> session;
  bool approve = true;
  std::function<DraftReviewAnswer(const DraftReviewRequest&)> review;
  std::vector<ActivityEntry> audits;
  std::vector<PlannerTrace> traces;
  std::vector<ExecutorEvent> events;
  // Each plan's summary as it was said, and how many executor events had come before it.
  struct Said {
    std::string summary;
    std::size_t eventsBefore = 0;
  };
  std::vector<Said> said;
  std::vector<ConfirmationRequest> asked;
  std::vector<DraftReviewRequest> reviews;
};

}  // namespace velmora::testing
