/*
 * Checks finishReplyBody against a table of cases, each holding the model's text, an optional
 * sender name, the text of the e-mail being answered, and the body the function must return.
 * English text is trimmed and gets a greeting and a closing, each only where the text lacks one.
 * Text not taken as English comes back as written, and text of only spaces comes back empty.
 */
#include "intelligence/finish_reply_body.hpp"

#include <gtest/gtest.h>

#include <tuple>

namespace velmora {
namespace {

TEST(FinishReplyBodyTest, EnglishRepliesGetAGreetingAndAClosing) {
  const std::string sam = "Sam Lee";
  // The greeting uses the first word of the sender name with its quotes dropped, so "Sam Lee"
  // gives "Hi Sam," and the quoted name gives "Hi Dr.,"; without a name it is "Hi there,".
  // "Highlights:" still gets a greeting, so a "Hi" at the start of a longer word does not count as
  // one. A short reply is judged together with the answered e-mail's words, so the same text is
  // finished under one context and not the other.
  const std::vector<std::tuple<std::string, std::optional<std::string>, std::string, std::string>>
      cases = {
          {"Thanks for your message, I will send the quote on Friday.", sam, "",
           "Hi Sam,\n\nThanks for your message, I will send the quote on Friday.\n\nBest regards,"},
          {"  Thanks for your message, I will call you.\n\nKind regards,  ", sam, "",
           "Hi Sam,\n\nThanks for your message, I will call you.\n\nKind regards,"},
          {"Hello Sam,\n\nYes, that is fine with me.\n\nMany   thanks", sam, "",
           "Hello Sam,\n\nYes, that is fine with me.\n\nMany   thanks"},
          {"Good   morning! The room is free and you are welcome.", sam, "",
           "Good   morning! The room is free and you are welcome.\n\nBest regards,"},
          {"Highlights: the venue is yours for the day.", sam, "",
           "Hi Sam,\n\nHighlights: the venue is yours for the day.\n\nBest regards,"},
          {"Thank you, that is fine.", std::string("\"Dr. <Ann> Smith\""), "",
           "Hi Dr.,\n\nThank you, that is fine.\n\nBest regards,"},
          {"Thank you, that is fine.", std::nullopt, "",
           "Hi there,\n\nThank you, that is fine.\n\nBest regards,"},
          // Short replies count the e-mail's own common words as well.
          {"Confirmed, Tuesday works.", sam, "Can you confirm the date for the meeting?",
           "Hi Sam,\n\nConfirmed, Tuesday works.\n\nBest regards,"},
          {"Confirmed, Tuesday works.", sam, "Meeting date", "Confirmed, Tuesday works."},
          // Other languages stay as the model wrote them.
          {"Merci pour votre message, je vous envoie le devis vendredi prochain.", sam, "",
           "Merci pour votre message, je vous envoie le devis vendredi prochain."},
          {"Vielen Dank f\xC3\xBCr Ihre Nachricht \xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC the and", sam,
           "", "Vielen Dank f\xC3\xBCr Ihre Nachricht \xC3\xBC\xC3\xBC\xC3\xBC\xC3\xBC the and"},
          {"   ", sam, "", ""},
      };
  // Streaming the text after the check names the failing case.
  for (const auto& [text, sender, context, finished] : cases) {
    EXPECT_EQ(finishReplyBody(text, sender, context), finished) << text;
  }
}

}  // namespace
}  // namespace velmora
