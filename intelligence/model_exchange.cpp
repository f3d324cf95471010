/*
 * Shared pieces of each model exchange. It builds the opening of a system prompt with the
 * untrusted-data notice and produces compact JSON text. askModel sends the system message, plus
 * the data as JSON in the user message, through ai::callStructured against the reply form.
 */
#include "intelligence/model_exchange.hpp"

#include "ai/call_structured.hpp"

namespace velmora {

std::string openingWithNotice(std::string_view firstSentence) {
  std::string opening(firstSentence);
  opening += ' ';
  opening += kUntrustedDataNotice;
  return opening;
}

std::string compactJson(const Json& value) {
  // An indent of -1 leaves no white space between tokens, false keeps non-ASCII characters
  // unescaped, and the replace handler turns ill-formed UTF-8 into U+FFFD instead of throwing.
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

Json askModel(ai::LlmClient& llm, std::string systemMessage, const Json& data,
              const schema::Schema& replyForm) {
  return ai::callStructured(
      llm, {{"system", std::move(systemMessage)}, {"user", compactJson(data)}}, replyForm);
}

}  // namespace velmora
