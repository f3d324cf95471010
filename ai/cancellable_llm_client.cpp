/*
 * Wraps another model client so that every call carries the current shared Cancellation, stays
 * registered with ModelActivity while it runs, and reports progress to both the activity and the
 * caller's own listener. renew swaps in a fresh token under the mutex; cancel fires whichever
 * token is current, reaching every call that picked it up. Each outcome is recorded as server news
 * unless the failure says nothing about whether the server was reached.
 */
#include "ai/cancellable_llm_client.hpp"

#include "ai/model_call.hpp"

namespace velmora::ai {
namespace {

// Ends the call's entry in the activity however the call ends.
class ActivityEntry {
 public:
  ActivityEntry(ModelActivity& activity, const StructuredRequest& request)
      : activity_(activity), call_(activity.begin(request)) {}
  // Ending the entry from the destructor removes it on return and on any exception, so a failed
  // call never stays listed as running.
  ~ActivityEntry() { activity_.end(call_); }
  ActivityEntry(const ActivityEntry&) = delete;
  ActivityEntry& operator=(const ActivityEntry&) = delete;
  int call() const { return call_; }

 private:
  ModelActivity& activity_;
  int call_;
};

}  // namespace

CancellableLlmClient::CancellableLlmClient(std::shared_ptr<LlmClient> inner,
                                           std::shared_ptr<ModelActivity> activity)
    : inner_(std::move(inner)), activity_(std::move(activity)) {}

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

StructuredRequest CancellableLlmClient::prepared(const StructuredRequest& request, int call) const {
  StructuredRequest ready = request;
  // The token is read once per call; a renew after this point does not affect a call that is
  // already prepared.
  ready.cancellation = current();
  if (ready.cancellation->isCancelled()) {
    throw ModelCallError(ModelCallError::Cause::Cancelled, "The request was cancelled.");
  }
  // The lambda holds its own shared_ptr to the activity and a copy of the caller's listener, so it
  // stays usable independent of the original request.
  ready.onProgress = [activity = activity_, call,
                      caller = request.onProgress](const ModelProgress& progress) {
    activity->report(call, progress);
    if (caller) caller(progress);
  };
  return ready;
}

Json CancellableLlmClient::generateStructured(const StructuredRequest& request) {
  const ActivityEntry entry(*activity_, request);
  return noted([&] { return inner_->generateStructured(prepared(request, entry.call())); });
}

void CancellableLlmClient::warmUp(const StructuredRequest& request) {
  const ActivityEntry entry(*activity_, request);
  noted([&] {
    inner_->warmUp(prepared(request, entry.call()));
    return Json();
  });
}

// The call's news of the server: an answer means it is there; a failure that says nothing of
// the server (a stop, a prompt too long, an answer too large) is no news.
Json CancellableLlmClient::noted(const std::function<Json()>& call) {
  using Cause = ModelCallError::Cause;
  try {
    Json answer = call();
    activity_->noteServer({true, ""});
    return answer;
  } catch (const ModelCallError& error) {
    const Cause cause = error.cause();
    if (cause != Cause::Cancelled && cause != Cause::ContextOverflow && cause != Cause::TooLarge) {
      activity_->noteServer({false, error.what()});
    }
    throw;
  }
}

}  // namespace velmora::ai
