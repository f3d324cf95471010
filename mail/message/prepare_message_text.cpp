/*
 * Prepares a body for reading by stripping quoted history, then the signature, then tidying white
 * space and capping the length.
 */
#include "mail/message/prepare_message_text.hpp"

#include "base/text.hpp"
#include "base/utf8.hpp"
#include "mail/message/quoted_text.hpp"
#include "mail/message/signature.hpp"
#include "mail/message/tidy_whitespace.hpp"

namespace velmora {
namespace {

std::string capCharacters(std::string text, std::size_t maxCharacters) {
  const std::string_view head = utf8::firstCodePoints(text, maxCharacters);
  // A head as long as the text means nothing was cut, so no marker is added.
  if (head.size() == text.size()) return text;
  return std::string(text::trimEnd(head)) + " [\u2026text shortened]";
}

}  // namespace

std::string prepareMessageText(std::string_view bodyText, std::size_t maxCharacters) {
  const std::string unquoted = stripQuotedText(utf8::sanitize(bodyText));
  return capCharacters(tidyWhitespace(stripSignature(unquoted)), maxCharacters);
}

}  // namespace velmora
