#pragma once

#include <cstddef>
#include <exception>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "net/fetch_with_retry.hpp"

namespace velmora::ai {

// Model replies and model lists are read up to these sizes and refused beyond them.
constexpr std::size_t kMaxModelReplyBytes = 16 * 1024 * 1024;
constexpr std::size_t kMaxModelListBytes = 1024 * 1024;

// A model call that failed before the model's answer could be used: the server could not be
// reached, stopped answering, answered with an error status or with something unreadable.
// Asking again in other words cannot help with any of these.
class ModelCallError : public Error {
 public:
  enum class Cause {
    Unreachable,
    Stalled,
    TimedOut,
    Cancelled,
    Redirected,
    TooLarge,
    ErrorStatus,
    UnreadableReply
  };
  ModelCallError(Cause cause, const std::string& message) : Error(message), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

// fetchWithRetry, with a request that could not be performed thrown as a ModelCallError.
net::HttpResponse sendToModel(net::HttpClient& http, const net::HttpRequest& request,
                              const net::RetryOptions& retry);

// The sentence for a model list that could not be fetched.
std::string listFailureText(const std::exception& error);

// "a, b, c" or, past `shown` names, "a, b, c and 12 more".
std::string namesForSentence(const std::vector<std::string>& names, std::size_t shown);

}  // namespace velmora::ai
