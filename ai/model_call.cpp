/*
 * Sends one request to a model server through net::fetchWithRetry and turns a transport failure
 * into a ModelCallError whose sentence a person can act on. sendToModel wraps the caller's client
 * in AttemptTelling, which calls onAttempt before each attempt and counts the attempts that broke
 * off. When the retries give up, causeOf maps the request's cause and sentenceFor words the
 * message from the request's limits and that count. limitModelWait sets the three time limits a
 * streamed request carries; the other helpers word waits, list failures and long name lists.
 */
#include "ai/model_call.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace velmora::ai {
namespace {

// Maps a transport cause to a model-call cause: Refused becomes Redirected and Unanswered becomes
// TooSlow, while NoConnection, and any value the switch does not list, falls through to
// Unreachable.
ModelCallError::Cause causeOf(net::RequestError::Cause cause) {
  using From = net::RequestError::Cause;
  using To = ModelCallError::Cause;
  switch (cause) {
    case From::Stalled:
      return To::Stalled;
    case From::TimedOut:
      return To::TimedOut;
    case From::Cancelled:
      return To::Cancelled;
    case From::Refused:
      return To::Redirected;
    case From::TooLarge:
      return To::TooLarge;
    case From::Unanswered:
      return To::TooSlow;
    case From::BrokenOff:
      return To::BrokenOff;
    case From::NoConnection:
      break;
  }
  return To::Unreachable;
}

// Tells before each attempt that it begins, and counts the answers that broke off.
class AttemptTelling final : public net::HttpClient {
 public:
  AttemptTelling(net::HttpClient& inner, const std::function<void()>& onAttempt)
      : inner_(inner), onAttempt_(onAttempt) {}
  // The count is raised before the rethrow, so it includes the attempt after which fetchWithRetry
  // gave up.
  net::HttpResponse send(const net::HttpRequest& request) override {
    if (onAttempt_) onAttempt_();
    try {
      return inner_.send(request);
    } catch (const net::RequestError& error) {
      if (error.cause() == net::RequestError::Cause::BrokenOff) ++brokenAnswers_;
      throw;
    }
  }
  int brokenAnswers() const { return brokenAnswers_; }

 private:
  net::HttpClient& inner_;
  const std::function<void()>& onAttempt_;
  int brokenAnswers_ = 0;
};

std::string sentenceFor(const net::RequestError& error, const net::HttpRequest& request,
                        int brokenAnswers) {
  // There is a wait to name only when the request had a first-byte limit; e.g. a limit of 600000
  // ms reads "10 minutes".
  if (error.cause() == net::RequestError::Cause::Unanswered && request.firstByteLimit) {
    return fmt::format(
        "Your AI model needed longer than {} to begin its answer, so I stopped waiting. A smaller "
        "model answers sooner; or allow more time in AI settings under \"Slow computer: wait up "
        "to\".",
        waitText(*request.firstByteLimit));
  }
  // A brokenAnswers count above one means more than one attempt broke off, so the sentence says
  // "twice"; a full stop is added to the detail when missing, because it ends the sentence.
  if (error.cause() == net::RequestError::Cause::BrokenOff) {
    std::string detail = error.what();
    if (!detail.ends_with('.')) detail += '.';
    return fmt::format(
        "The AI server stopped in the middle of its answer{}, so I stopped asking. The last "
        "time: {}",
        brokenAnswers > 1 ? " twice" : "", detail);
  }
  return error.what();
}

}  // namespace

void limitModelWait(net::HttpRequest& request, std::chrono::milliseconds answerWait,
                    std::chrono::milliseconds stallLimit) {
  // An answer that has begun may take this much longer; the stall limit ends a broken one
  // long before.
  constexpr std::chrono::hours kAnswerTimeBackstop{1};
  request.firstByteLimit = answerWait;
  request.stallLimit = stallLimit;
  // E.g. a wait of 600000 ms gives the whole request a timeout of 70 minutes.
  request.timeout = answerWait + kAnswerTimeBackstop;
}

net::HttpResponse sendToModel(net::HttpClient& http, const net::HttpRequest& request,
                              const net::RetryOptions& retry,
                              const std::function<void()>& onAttempt) {
  AttemptTelling telling(http, onAttempt);
  try {
    return net::fetchWithRetry(telling, request, retry);
  } catch (const net::RequestError& error) {
    throw ModelCallError(causeOf(error.cause()),
                         sentenceFor(error, request, telling.brokenAnswers()));
  }
}

std::string waitText(std::chrono::milliseconds wait) {
  const auto milliseconds = wait.count();
  // Whole minutes are checked first: 120000 ms gives "2 minutes", 90000 ms "90 seconds" and 1500
  // ms "1500 ms"; zero counts as whole minutes and gives "0 minutes".
  if (milliseconds % 60000 == 0) {
    return milliseconds == 60000 ? "1 minute" : fmt::format("{} minutes", milliseconds / 60000);
  }
  if (milliseconds % 1000 == 0) {
    return milliseconds == 1000 ? "1 second" : fmt::format("{} seconds", milliseconds / 1000);
  }
  return fmt::format("{} ms", milliseconds);
}

std::string listFailureText(const std::exception& error) {
  const auto* request = dynamic_cast<const net::RequestError*>(&error);
  // A RequestError other than NoConnection already explains itself; a NoConnection, or any other
  // exception, gets the prefix.
  if (request && request->cause() != net::RequestError::Cause::NoConnection) return error.what();
  return std::string("Could not reach the server: ") + error.what();
}

std::string namesForSentence(const std::vector<std::string>& names, std::size_t shown) {
  if (names.size() <= shown) return text::join(names, ", ");
  const std::vector<std::string> first(names.begin(), names.begin() + shown);
  // E.g. 20 names with shown 8 give the first eight joined by commas, then "and 12 more".
  return fmt::format("{} and {} more", text::join(first, ", "), names.size() - shown);
}

}  // namespace velmora::ai
