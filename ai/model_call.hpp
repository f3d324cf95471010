#pragma once

#include <chrono>
#include <cstddef>
#include <exception>
#include <functional>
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
    UnreadableReply,
    TooSlow,          // the model did not begin to answer within the time the person allows
    BrokenOff,        // the answer began and then broke off, also when sent again
    ContextOverflow,  // the prompt did not fit the model's context window
  };
  ModelCallError(Cause cause, const std::string& message) : Error(message), cause_(cause) {}
  Cause cause() const { return cause_; }

 private:
  Cause cause_;
};

// How often a model's answer that broke off part-way is asked for again: the server reads the
// whole prompt again each time.
constexpr int kBrokenAnswerRetries = 1;

// The time limits of a streamed model request: the wait for the answer to begin (the server may
// load the model and read the prompt first), the longest silence once it flows, and a generous
// limit of the whole.
void limitModelWait(net::HttpRequest& request, std::chrono::milliseconds answerWait,
                    std::chrono::milliseconds stallLimit);

// fetchWithRetry, with a request that could not be performed thrown as a ModelCallError; a model
// that did not begin within the request's firstByteLimit, or an answer that broke off again, is
// told in a sentence that says what to do. onAttempt, when given, is called before each HTTP
// attempt.
net::HttpResponse sendToModel(net::HttpClient& http, const net::HttpRequest& request,
                              const net::RetryOptions& retry,
                              const std::function<void()>& onAttempt = {});

// "1 minute", "10 minutes"; "30 seconds" or "300 ms" for limits that are no whole minutes.
std::string waitText(std::chrono::milliseconds wait);

// The sentence for a model list that could not be fetched.
std::string listFailureText(const std::exception& error);

// "a, b, c" or, past `shown` names, "a, b, c and 12 more".
std::string namesForSentence(const std::vector<std::string>& names, std::size_t shown);

}  // namespace velmora::ai
