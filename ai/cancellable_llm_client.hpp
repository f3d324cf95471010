#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "ai/llm_client.hpp"
#include "ai/model_activity.hpp"

namespace velmora::ai {

// Passes every call on to another client, each carrying the current Cancellation, so one
// cancel() ends every call of a piece of work at once, also the ones running side by side.
// Every call is also entered in the activity, with the progress its reply streams.
class CancellableLlmClient final : public LlmClient {
 public:
  CancellableLlmClient(std::shared_ptr<LlmClient> inner, std::shared_ptr<ModelActivity> activity);

  // Calls from now on get a fresh Cancellation; an earlier cancel() no longer applies to them.
  void renew();
  void cancel();

  std::string providerName() const override { return inner_->providerName(); }
  std::string dataDestination() const override { return inner_->dataDestination(); }
  Json generateStructured(const StructuredRequest& request) override;
  ConnectionStatus testConnection() override { return inner_->testConnection(); }
  void warmUp(const StructuredRequest& request) override;
  bool keepsOnlyLastPrompt() const override { return inner_->keepsOnlyLastPrompt(); }

 private:
  std::shared_ptr<net::Cancellation> current() const;
  // The request with the current Cancellation and the activity's progress; throws when the
  // Cancellation was used already, so a call that starts after the cancel never goes out.
  StructuredRequest prepared(const StructuredRequest& request, int call) const;
  Json noted(const std::function<Json()>& call);

  std::shared_ptr<LlmClient> inner_;
  std::shared_ptr<ModelActivity> activity_;
  mutable std::mutex mutex_;
  std::shared_ptr<net::Cancellation> cancellation_ = std::make_shared<net::Cancellation>();
};

}  // namespace velmora::ai
