#pragma once

#include <string>

#include "ai/llm_client.hpp"

namespace velmora::ai {

// Stands in while the chosen back end is not set up: every call reports the reason.
class UnconfiguredClient final : public LlmClient {
 public:
  UnconfiguredClient(std::string reason, std::string dataDestination);

  std::string providerName() const override { return "not-set-up"; }
  std::string dataDestination() const override { return dataDestination_; }
  Json generateStructured(const StructuredRequest& request) override;
  ConnectionStatus testConnection() override { return {false, reason_}; }

 private:
  std::string reason_;
  std::string dataDestination_;
};

}  // namespace velmora::ai
