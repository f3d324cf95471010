#pragma once

#include <memory>
#include <mutex>

#include "ai/llm_client.hpp"

namespace velmora::ai {

// Passes every call on to another client, each carrying the current Cancellation, so one
// cancel() ends every call of a piece of work at once, also the ones running side by side.
class CancellableLlmClient final : public LlmClient {
 public:
  explicit CancellableLlmClient(std::shared_ptr<LlmClient> inner);

  // Calls from now on get a fresh Cancellation; an earlier cancel() no longer applies to them.
  void renew();
  void cancel();

  std::string providerName() const override { return inner_->providerName(); }
  std::string dataDestination() const override { return inner_->dataDestination(); }
  Json generateStructured(const StructuredRequest& request) override;
  ConnectionStatus testConnection() override { return inner_->testConnection(); }

 private:
  std::shared_ptr<net::Cancellation> current() const;

  std::shared_ptr<LlmClient> inner_;
  mutable std::mutex mutex_;
  std::shared_ptr<net::Cancellation> cancellation_ = std::make_shared<net::Cancellation>();
};

}  // namespace velmora::ai
