/*
 * Checks how mail records are shown and how they convert to and from JSON. Keys follow member
 * names, and an unset optional leaves its key out rather than writing null. Every record must read
 * back equal to what was written.
 */
#include <gtest/gtest.h>

#include "mail/model/change_result.hpp"
#include "mail/model/draft_requests.hpp"
#include "mail/model/email_content.hpp"
#include "mail/model/email_record.hpp"

namespace velmora {
namespace {

TEST(MailRecords, DisplayFormShowsTheNameWhenThereIsOne) {
  EXPECT_EQ(displayForm({"Sarah Lindgren", "sarah@example.com"}),
            "Sarah Lindgren <sarah@example.com>");
  // Without a name, only the bare address is shown, with no angle brackets.
  EXPECT_EQ(displayForm({std::nullopt, "sarah@example.com"}), "sarah@example.com");
}

TEST(MailRecords, JsonUsesMemberNamesAndLeavesOutUnsetOptionals) {
  const EmailRecord record{"m1",
                           "t1",
                           {std::nullopt, "a@example.com"},
                           {{"Bo", "b@example.com"}},
                           "Hi",
                           "snippet",
                           "2026-12-15T09:30:00.000Z",
                           true,
                           {"INBOX", "UNREAD"}};
  // The record converts to Json directly; key order in the dump follows member order.
  const Json json = record;
  // "from" has no "name" key because its name is unset.
  EXPECT_EQ(
      json.dump(),
      R"({"id":"m1","threadId":"t1","from":{"address":"a@example.com"},)"
      R"("to":[{"name":"Bo","address":"b@example.com"}],"subject":"Hi","snippet":"snippet",)"
      R"("receivedAt":"2026-12-15T09:30:00.000Z","isUnread":true,"labels":["INBOX","UNREAD"]})");
  EXPECT_EQ(json.get<EmailRecord>(), record);

  // The unset error message leaves out the key entirely.
  EXPECT_EQ(Json(ChangeResult{"m1", true, std::nullopt}).dump(),
            R"({"emailId":"m1","succeeded":true})");
  const ChangeResult failed{"m2", false, "email not found"};
  // A set error message must survive the round trip.
  EXPECT_EQ(Json(failed).get<ChangeResult>(), failed);

  const EmailContent content{"m1", "Body", {"a.pdf"}};
  EXPECT_EQ(Json(content).get<EmailContent>(), content);
  const NewDraftRequest draft{{"x@example.com"}, "Subject", "Body"};
  EXPECT_EQ(Json(draft).get<NewDraftRequest>(), draft);
  const ReplyDraftRequest reply{"m1", "Body"};
  EXPECT_EQ(Json(reply).dump(), R"({"inReplyToMessageId":"m1","bodyText":"Body"})");
  EXPECT_EQ(Json(reply).get<ReplyDraftRequest>(), reply);
}

}  // namespace
}  // namespace velmora
