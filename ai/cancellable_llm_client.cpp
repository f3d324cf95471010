#include "ai/cancellable_llm_client.hpp"

#include "ai/model_call.hpp"

namespace velmora::ai {

CancellableLlmClient::CancellableLlmClient(std::shared_ptr<LlmClient> inner)
    : inner_(std::move(inner)) {}

void CancellableLlmClient::renew() {
  std::lock_guard lock(mutex_);
  cancellation_ = std::make_shared<net::Cancellation>();
}

void CancellableLlmClient::cancel() {
  current()->cancel();
}

std::shared_ptr<net::Cancellation> CancellableLlmClient::current() const {
  std::lock_guard lock(mutex_);
  return cancellation_;
}

Json CancellableLlmClient::generateStructured(const StructuredRequest& request) {
  StructuredRequest withCancellation = request;
  withCancellation.cancellation = current();
  // A call that starts after the cancel never reaches the server.
  if (withCancellation.cancellation->isCancelled()) {
    throw ModelCallError(ModelCallError::Cause::Cancelled, "The request was cancelled.");
  }
  return inner_->generateStructured(withCancellation);
}

}  // namespace velmora::ai
