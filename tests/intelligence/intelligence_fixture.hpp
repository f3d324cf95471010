/*
 * Gives intelligence tests a MailIntelligence wired to a demo mailbox on a fixed clock, an empty
 * document store, and a fake model server reached over HTTP through the real Ollama client, plus
 * helpers that read back what the server received. ConcurrencyProbe sits between the service and
 * that client so tests can check how many model calls overlapped.
 */
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "ai/ollama_client.hpp"
#include "intelligence/mail_intelligence.hpp"
#include "intelligence/model_exchange.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "net/curl_http_client.hpp"
#include "tests/fakes/fake_model_server.hpp"

namespace velmora::testing {

// Passes every call to the real client and remembers how many ran at once.
class ConcurrencyProbe final : public ai::LlmClient {
 public:
  explicit ConcurrencyProbe(std::shared_ptr<ai::LlmClient> inner) : inner_(std::move(inner)) {}

  std::string providerName() const override { return inner_->providerName(); }
  std::string dataDestination() const override { return inner_->dataDestination(); }
  ai::ConnectionStatus testConnection() override { return inner_->testConnection(); }
  Json generateStructured(const ai::StructuredRequest& request) override {
    // The pre-increment yields this call's count. The loop raises mostAtOnce_ to it only while it
    // is larger: a failed compare_exchange_weak reloads seen, and a spurious failure just retries.
    // With one call running, a second one entering makes now 2, and if seen is 1 it stores 2.
    const int now = ++inFlight_;
    for (int seen = mostAtOnce_; now > seen && !mostAtOnce_.compare_exchange_weak(seen, now);) {
    }
    // The guard lowers the count when the scope ends, also when the inner call throws, so a failed
    // call does not leave the count raised for later ones.
    struct Leave {
      std::atomic<int>& count;
      ~Leave() { --count; }
    } leave{inFlight_};
    return inner_->generateStructured(request);
  }

  int mostAtOnce() const { return mostAtOnce_; }

 private:
  std::shared_ptr<ai::LlmClient> inner_;
  std::atomic<int> inFlight_{0};
  std::atomic<int> mostAtOnce_{0};
};

// A fake model server spoken to over real HTTP, a demo mailbox and a document store.
class IntelligenceTest : public ::testing::Test {
 protected:
  // The four shared members overwrite whatever the caller set, so tests pass only the other
  // options. The members are read at each call, so a test that replaces mailbox beforehand gets
  // the new one.
  MailIntelligence intelligence(MailIntelligenceOptions options = {}) {
    options.llm = llm;
    options.mailProvider = mailbox;
    options.documents = documents;
    options.clock = clock;
    return MailIntelligence(std::move(options));
  }

  // The first `count` messages of the mailbox, newest first.
  std::vector<EmailRecord> newest(std::size_t count) {
    return mailbox->searchEmails(MailQuery{.limit = static_cast<std::int64_t>(count)});
  }
  // A missing id records a test failure and yields an empty record so the test can go on.
  EmailRecord byId(const std::string& id) {
    for (const EmailRecord& email : newest(1000)) {
      if (email.id == id) return email;
    }
    ADD_FAILURE() << "no message " << id;
    return {};
  }

  // The system and the parsed user message of each chat request, in arrival order.
  std::vector<std::string> systemMessages() const {
    // Each chat request is taken to hold the system message at index 0 and the user message at
    // index 1.
    std::vector<std::string> messages;
    for (const auto& request : server.chatRequests()) {
      messages.push_back(request.json["messages"][0]["content"].get<std::string>());
    }
    return messages;
  }
  std::vector<std::string> userTexts() const {
    std::vector<std::string> texts;
    for (const auto& request : server.chatRequests()) {
      texts.push_back(request.json["messages"][1]["content"].get<std::string>());
    }
    return texts;
  }
  std::vector<Json> userMessages() const {
    std::vector<Json> messages;
    for (const std::string& text : userTexts()) messages.push_back(Json::parse(text));
    return messages;
  }

  // Keys come back in the Json type's iteration order, which tests compare against fixed lists.
  static std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, value] : object.items()) keys.push_back(key);
    return keys;
  }

  // Declared first because members are built in declaration order and llm below needs its base
  // URL; clock likewise precedes mailbox, which is built from it.
  fakes::FakeModelServer server;
  // The no-op sleep makes any wait the client asks for return at once.
  std::shared_ptr<ConcurrencyProbe> llm =
      std::make_shared<ConcurrencyProbe>(std::make_shared<ai::OllamaClient>(
          std::make_shared<net::CurlHttpClient>(),
          ai::OllamaOptions{.baseUrl = server.baseUrl(), .sleep = [](auto) {}}));
  std::shared_ptr<time::FixedClock> clock =
      std::make_shared<time::FixedClock>(*time::parseIso("2026-12-15T09:30:00.000Z"));
  std::shared_ptr<DemoMailbox> mailbox = std::make_shared<DemoMailbox>(*clock);
  std::shared_ptr<DocumentStore> documents = std::make_shared<DocumentStore>();
};

}  // namespace velmora::testing
