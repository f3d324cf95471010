#include "ai/model_call.hpp"

#include <fmt/format.h>

#include "base/text.hpp"

namespace velmora::ai {
namespace {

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
    case From::NoConnection:
      break;
  }
  return To::Unreachable;
}

}  // namespace

net::HttpResponse sendToModel(net::HttpClient& http, const net::HttpRequest& request,
                              const net::RetryOptions& retry) {
  try {
    return net::fetchWithRetry(http, request, retry);
  } catch (const net::RequestError& error) {
    throw ModelCallError(causeOf(error.cause()), error.what());
  }
}

std::string listFailureText(const std::exception& error) {
  const auto* request = dynamic_cast<const net::RequestError*>(&error);
  if (request && request->cause() != net::RequestError::Cause::NoConnection) return error.what();
  return std::string("Could not reach the server: ") + error.what();
}

std::string namesForSentence(const std::vector<std::string>& names, std::size_t shown) {
  if (names.size() <= shown) return text::join(names, ", ");
  const std::vector<std::string> first(names.begin(), names.begin() + shown);
  return fmt::format("{} and {} more", text::join(first, ", "), names.size() - shown);
}

}  // namespace velmora::ai
