/*
 * Runs ImapMailbox against a real Dovecot server, which a fixture starts once per suite from seed
 * messages. The tests check search, paging, decoding, moves and their undo, flags, drafts, sending
 * and error sentences as they land on the server. Derived fixtures reuse the base's static server_
 * and startError_ with other seeds or options: SMTP sinks for sending, a proxy that cuts the
 * connection, a server without MOVE, three folders, snippet bodies and the demo data. Each test
 * opens its own ImapMailbox in SetUp, and server_ lets a test count what each folder stores.
 */
#include "mail/imap/imap_mailbox.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "base/error.hpp"
#include "mail/demo/demo_data.hpp"
#include "mail/demo/demo_mailbox.hpp"
#include "mail/imap/imap_connection.hpp"
#include "mail/message/base64.hpp"
#include "tests/fakes/cutting_proxy.hpp"
#include "tests/fakes/dovecot_demo_seed.hpp"
#include "tests/fakes/dovecot_server.hpp"
#include "tests/fakes/loopback_port.hpp"
#include "tests/fakes/smtp_sink.hpp"

namespace velmora {
namespace {

using ::testing::AllOf;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Seed messages arrive kDay seconds apart, starting from kFirst. Newest-first lists therefore show
// them in reverse seed order, and each receivedAt is kFirst plus whole days.
constexpr std::int64_t kDay = 86400;
constexpr std::int64_t kFirst = 1765780000;  // 2025-12-15T06:26:40Z

// Each entry gives folder, raw message, received time and two flags: the first marks the message
// seen and the second flagged, as the unread results and STARRED labels below show. Five of the
// six lie outside Trash. The second carries encoded words and a Latin-1 quoted-printable body, the
// third is HTML only, and the fourth holds two attachments, one named through a percent-encoded
// filename* parameter.
std::vector<fakes::SeedMessage> seedMessages() {
  return {
      {"INBOX",
       "From: Ana Lima <ana@example.com>\r\nTo: me@example.org\r\nSubject: Invoice for March\r\n"
       "Message-ID: <1@example.com>\r\n\r\nPlease find the invoice attached.\r\n",
       kFirst, false, false},
      {"INBOX",
       "From: =?UTF-8?B?SsO8cmdlbiBNw7xsbGVy?= <jurgen@example.de>\r\nTo: me@example.org\r\n"
       "Subject: =?ISO-8859-1?Q?Gr=FC=DFe_aus_M=FCnchen?=\r\nMIME-Version: 1.0\r\n"
       "Content-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: "
       "quoted-printable\r\n\r\nDie Gr=F6=DFe passt.\r\n",
       kFirst + kDay, true, false},
      {"INBOX",
       "From: Shop <news@shop.example>\r\nTo: me@example.org\r\nSubject: Weekly offers\r\n"
       "MIME-Version: 1.0\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n"
       "<html><body><p>Hello <b>there</b></p></body></html>\r\n",
       kFirst + 2 * kDay, false, true},
      {"INBOX",
       "From: Bo <bo@example.com>\r\nTo: me@example.org\r\nSubject: Quarterly report\r\n"
       "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"b1\"\r\n\r\n"
       "--b1\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nThe report is attached.\r\n"
       "--b1\r\nContent-Type: application/pdf; name=\"report.pdf\"\r\n"
       "Content-Disposition: attachment; filename=\"report.pdf\"\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\nJVBERi0xLjQK\r\n"
       "--b1\r\nContent-Type: application/octet-stream\r\n"
       "Content-Disposition: attachment; filename*=UTF-8''%C3%9Cbersicht.docx\r\n"
       "Content-Transfer-Encoding: base64\r\n\r\nUEsDBA==\r\n--b1--\r\n",
       kFirst + 3 * kDay, false, false},
      {"Clients",
       "From: Cy <cy@client.example>\r\nTo: me@example.org\r\nSubject: Contract draft\r\n\r\n"
       "See the contract.\r\n",
       kFirst + 4 * kDay, true, false},
      {"Trash",
       "From: Ana Lima <ana@example.com>\r\nTo: me@example.org\r\nSubject: Old invoice\r\n\r\n"
       "Gone.\r\n",
       kFirst + 5 * kDay, true, false},
  };
}

class ImapMailboxTest : public ::testing::Test {
 protected:
  // Starts the server once for all tests of the suite. Each derived fixture hides this with its
  // own seeds or options.
  static void SetUpTestSuite() {
    startServer([] { return std::make_unique<fakes::DovecotServer>(seedMessages()); });
  }

  // A server that fails to start fails every test (an exception here would only skip them).
  template <typename Start>
  static void startServer(Start start) {
    try {
      server_ = start();
    } catch (const std::exception& error) {
      startError_ = error.what();
    }
  }

  // A failed start reaches every test through this assertion, with the stored message. Each test
  // then opens its own mailbox on the suite's server.
  void SetUp() override {
    ASSERT_TRUE(server_) << "Dovecot did not start: " << startError_;
    mailbox_ = std::make_unique<ImapMailbox>(account());
  }
  // Resetting server_ stops the server, so the next suite, which shares the same static member,
  // starts from none.
  static void TearDownTestSuite() { server_.reset(); }

  // Settings for the seeded user, trusting the server's certificate file. Tests change single
  // fields of a copy to provoke failures.
  static ImapAccount account() {
    ImapAccount account;
    account.address = "me@example.org";
    account.imap.host = "127.0.0.1";
    account.imap.port = server_->port();
    account.imap.user = fakes::DovecotServer::kUser;
    account.imap.password = fakes::DovecotServer::kPassword;
    account.imap.trustedCertificateFile = server_->certificatePath().string();
    return account;
  }

  // Keeps the result order, so comparing against a list also checks newest-first sorting.
  static std::vector<std::string> subjects(const std::vector<EmailRecord>& records) {
    std::vector<std::string> result;
    for (const EmailRecord& record : records) result.push_back(record.subject);
    return result;
  }

  // Throws instead of asserting so it can sit inside an expression; the exception still fails the
  // test.
  EmailRecord only(const MailQuery& query) {
    const std::vector<EmailRecord> found = mailbox_->searchEmails(query);
    if (found.size() != 1) throw std::runtime_error("expected exactly one email");
    return found.front();
  }

  // A limit of 25 is above the number of messages the base seed puts in any folder, so no match is
  // paged away.
  static MailQuery limited(MailQuery query) {
    query.limit = 25;
    return query;
  }

  // Static inline members belong to the base, so every derived fixture shares one server_ and one
  // startError_. Each suite's start replaces them, and its teardown clears server_.
  static inline std::unique_ptr<fakes::DovecotServer> server_;
  static inline std::string startError_;
  std::unique_ptr<ImapMailbox> mailbox_;
};

// With limit 3, the newest three messages outside Trash come back; Old invoice is the newest of
// all but lies in Trash. Labels list the folder, then UNREAD when the message is not seen, then
// STARRED and IMPORTANT when it is flagged. The seen Clients message therefore has only its
// folder.
TEST_F(ImapMailboxTest, ListsNewestFirstOutsideTrashAndPagesByTheLimit) {
  MailQuery query;
  query.limit = 3;
  EXPECT_THAT(subjects(mailbox_->searchEmails(query)),
              ElementsAre("Contract draft", "Quarterly report", "Weekly offers"));
  query.limit = 25;
  const std::vector<EmailRecord> all = mailbox_->searchEmails(query);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all.back().subject, "Invoice for March");
  EXPECT_EQ(all.back().receivedAt, "2025-12-15T06:26:40.000Z");
  EXPECT_EQ(all.back().labels, (std::vector<std::string>{"INBOX", "UNREAD"}));
  EXPECT_EQ(all[2].labels, (std::vector<std::string>{"INBOX", "UNREAD", "STARRED", "IMPORTANT"}));
  EXPECT_EQ(all.front().labels, (std::vector<std::string>{"Clients"}));
}

// Each case is both searched and counted, and the two must agree with or without the limit.
TEST_F(ImapMailboxTest, NarrowsBySearchTermsAndChecksWhatSearchCannotSayExactly) {
  struct Case {
    const char* name;
    MailQuery query;
    std::vector<std::string> expected;
  };
  MailQuery fromAna, nonAsciiSubject, bodyText, unread, exactSender, since, trash, flagged,
      attachment;
  fromAna.fromContains = "ana@example";
  // Only the first letter differs in case from the stored subject.
  nonAsciiSubject.subjectContains = "grüße";
  // "contract" matches the body "See the contract." and the subject "Contract draft" of the same
  // message, and nothing else.
  bodyText.text = "contract";
  unread.isUnread = true;
  exactSender.fromAnyOf = std::vector<std::string>{"BO@example.com", "nobody@example.com"};
  // The bounds equal kFirst plus exactly two and three days. Both Weekly offers and Quarterly
  // report come back, so each bound includes its own second.
  since.receivedAfter = "2025-12-17T06:26:40.000Z";
  since.receivedBefore = "2025-12-18T06:26:40.000Z";
  trash.label = "Trash";
  // STARRED selects the one message seeded as flagged.
  flagged.label = "STARRED";
  attachment.hasAttachment = true;
  const Case cases[] = {
      {"sender", fromAna, {"Invoice for March"}},
      {"non-ASCII subject", nonAsciiSubject, {"Grüße aus München"}},
      {"text", bodyText, {"Contract draft"}},
      {"unread", unread, {"Quarterly report", "Weekly offers", "Invoice for March"}},
      {"exact sender", exactSender, {"Quarterly report"}},
      {"exact times", since, {"Quarterly report", "Weekly offers"}},
      {"trash", trash, {"Old invoice"}},
      {"flagged", flagged, {"Weekly offers"}},
      {"attachment", attachment, {"Quarterly report"}},
  };
  for (const Case& each : cases) {
    EXPECT_EQ(subjects(mailbox_->searchEmails(limited(each.query))), each.expected) << each.name;
    // countEmails gets the query without the limit of 25 and must still give the same number.
    EXPECT_EQ(mailbox_->countEmails(each.query), each.expected.size()) << each.name;
  }
}

TEST_F(ImapMailboxTest, DecodesEncodedWordsCharsetsHtmlAndAttachmentNames) {
  MailQuery query;
  query.fromContains = "jurgen";
  const EmailRecord german = only(limited(query));
  // The encoded words of the seeded From and Subject decode to these values, and the Latin-1
  // quoted-printable body decodes to UTF-8 text.
  EXPECT_EQ(german.from, (EmailAddress{"Jürgen Müller", "jurgen@example.de"}));
  EXPECT_EQ(german.subject, "Grüße aus München");
  EXPECT_THAT(mailbox_->readEmailContent(german.id).bodyText, HasSubstr("Die Größe passt."));

  query.fromContains = "news@shop";
  // The HTML-only message reads as text with its tags gone.
  EXPECT_THAT(mailbox_->readEmailContent(only(limited(query)).id).bodyText,
              HasSubstr("Hello there"));

  query.fromContains = "bo@example";
  const EmailContent report = mailbox_->readEmailContent(only(limited(query)).id);
  EXPECT_THAT(report.bodyText, HasSubstr("The report is attached."));
  // Names come in part order. The second is rebuilt from the percent-encoded UTF-8 of its
  // filename* parameter.
  EXPECT_THAT(report.attachmentNames, ElementsAre("report.pdf", "Übersicht.docx"));
}

// The unread state is checked through a new search after the body was fetched, so a fetch that set
// the seen flag would fail here.
TEST_F(ImapMailboxTest, ReadingAMessageLeavesItUnread) {
  MailQuery query;
  query.fromContains = "ana@example";
  mailbox_->readEmailContent(only(limited(query)).id);
  EXPECT_TRUE(only(limited(query)).isUnread);
}

TEST_F(ImapMailboxTest, MovesToAFolderThatExistsWithOtherCaseAndUndoFindsTheMessages) {
  MailQuery query;
  query.fromContains = "ana@example";
  const std::string id = only(limited(query)).id;
  // CLIENTS finds the existing Clients folder instead of making a second one. An id naming no
  // stored message fails on its own while the other message moves.
  EXPECT_THAT(mailbox_->moveEmailsToLabel({id, "99@INBOX"}, "CLIENTS"),
              ElementsAre(ChangeResult{id, true, std::nullopt},
                          ::testing::Field(&ChangeResult::succeeded, false)));
  // Clients goes from 1 to 2 and INBOX from 4 to 3, and no folder was added.
  EXPECT_EQ(server_->storedCount("Clients"), 2u);
  EXPECT_EQ(server_->storedCount("INBOX"), 3u);
  EXPECT_EQ(mailbox_->listLabelNames(), (std::vector<std::string>{"Clients"}));

  // Undo is told the folder the message went to, and it returns the message to INBOX, restoring
  // both counts.
  EXPECT_THAT(mailbox_->putEmailsBack({id}, "Clients", {}),
              ElementsAre(ChangeResult{id, true, std::nullopt}));
  EXPECT_EQ(server_->storedCount("Clients"), 1u);
  EXPECT_EQ(server_->storedCount("INBOX"), 4u);
}

TEST_F(ImapMailboxTest, CreatesAndListsFoldersWithNonAsciiNames) {
  MailQuery query;
  query.fromContains = "jurgen";
  const std::string id = only(limited(query)).id;
  EXPECT_THAT(mailbox_->moveEmailsToLabel({id}, "Rechnungen Müller"),
              ElementsAre(ChangeResult{id, true, std::nullopt}));
  // On the server the folder is stored under its modified UTF-7 name, while listing and searching
  // use the UTF-8 form in any case.
  EXPECT_EQ(server_->storedCount("Rechnungen M&APw-ller"), 1u);
  EXPECT_EQ(mailbox_->listLabelNames(), (std::vector<std::string>{"Clients", "Rechnungen Müller"}));
  query.label = "rechnungen müller";
  EXPECT_EQ(only(limited(query)).labels, (std::vector<std::string>{"Rechnungen Müller"}));
}

TEST_F(ImapMailboxTest, TrashesAndRestoresToTheFolderTheMessageCameFrom) {
  MailQuery query;
  query.label = "clients";
  const EmailRecord contract = only(limited(query));
  // Trash then holds the seeded old invoice and the contract, and Clients is empty.
  EXPECT_THAT(mailbox_->moveEmailsToTrash({contract.id}),
              ElementsAre(ChangeResult{contract.id, true, std::nullopt}));
  EXPECT_EQ(server_->storedCount("Trash"), 2u);
  EXPECT_EQ(server_->storedCount("Clients"), 0u);

  // The labels recorded before trashing name Clients, which is where the restore sends the message
  // back.
  EXPECT_THAT(mailbox_->restoreEmailsFromTrash({contract.id}, {{contract.id, contract.labels}}),
              ElementsAre(ChangeResult{contract.id, true, std::nullopt}));
  EXPECT_EQ(server_->storedCount("Trash"), 1u);
  EXPECT_EQ(server_->storedCount("Clients"), 1u);
}

TEST_F(ImapMailboxTest, MarksReadAndUnreadThroughTheSeenFlag) {
  MailQuery unread;
  unread.isUnread = true;
  const std::vector<EmailRecord> before = mailbox_->searchEmails(limited(unread));
  ASSERT_EQ(before.size(), 3u);
  // The first unread message is marked read together with an id in a folder that does not exist;
  // only the latter fails.
  EXPECT_THAT(mailbox_->setReadState({before[0].id, "7@Nowhere"}, true),
              ElementsAre(ChangeResult{before[0].id, true, std::nullopt},
                          ::testing::Field(&ChangeResult::succeeded, false)));
  // A second mailbox opens its own session, so its count shows the flag as stored on the server.
  ImapMailbox another(account());
  EXPECT_EQ(another.countEmails(unread), 2u);
  mailbox_->setReadState({before[0].id}, false);
  EXPECT_EQ(another.countEmails(unread), 3u);
}

// A STARTTLS upgrade on the server's plain port reaches the same five messages outside Trash.
TEST_F(ImapMailboxTest, LogsInWithStartTlsOnThePlainPort) {
  ImapAccount startTls = account();
  startTls.imap.port = server_->startTlsPort();
  startTls.imap.tls = ImapTls::startTls;
  ImapMailbox mailbox(startTls);
  EXPECT_EQ(mailbox.countEmails({}), 5u);
}

TEST_F(ImapMailboxTest, ARefusedLogInOrAnUntrustedCertificateIsOneClearSentence) {
  ImapAccount wrongPassword = account();
  wrongPassword.imap.password = "not-the-password";
  ImapAccount untrusted = account();
  // Without a trusted certificate file, the server's certificate is not accepted.
  untrusted.imap.trustedCertificateFile.reset();
  const std::pair<ImapAccount, const char*> cases[] = {
      {wrongPassword, "refused the log-in for velmora"},
      {untrusted, "showed a certificate that is not trusted"},
  };
  for (const auto& [each, sentence] : cases) {
    ImapMailbox mailbox(each);
    try {
      mailbox.countEmails({});
      ADD_FAILURE() << "no error for: " << sentence;
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr(sentence));
    }
  }
}

TEST_F(ImapMailboxTest, SavesDraftsInDraftsAndReplyDraftsInTheAnsweredConversation) {
  // The first recipient carries a display name and the second is a bare address; the body uses a
  // single LF.
  const std::string id = mailbox_->createDraft(
      {{"Ana Lima <ana@example.com>", "bo@example.com"}, "Grüße zum Jahresende", "Hello\nthere"});
  MailQuery drafts;
  drafts.label = "Drafts";
  const EmailRecord saved = only(limited(drafts));
  // The id returned by createDraft is the id the Drafts search lists. The sender is the account
  // address, and the only label is DRAFT.
  EXPECT_EQ(saved.id, id);
  EXPECT_EQ(saved.subject, "Grüße zum Jahresende");
  EXPECT_EQ(saved.from.address, "me@example.org");
  EXPECT_EQ(saved.to.size(), 2u);
  EXPECT_EQ(saved.labels, (std::vector<std::string>{"DRAFT"}));
  // The body reads back exactly as given, LF included.
  EXPECT_EQ(mailbox_->readEmailContent(id).bodyText, "Hello\nthere");

  MailQuery fromAna;
  fromAna.fromContains = "ana@example";
  const std::string original = only(limited(fromAna)).id;
  const std::string reply = mailbox_->createDraftReply({original, "Paid today."});
  EXPECT_EQ(server_->storedCount("Drafts"), 2u);
  EXPECT_THAT(
      server_->storedMessages("Drafts"),
      Contains(AllOf(
          HasSubstr("To: Ana Lima <ana@example.com>"), HasSubstr("Subject: Re: Invoice for March"),
          HasSubstr("In-Reply-To: <1@example.com>"), HasSubstr("References: <1@example.com>"))));
  // Only messages that are drafts here map to draft ids.
  EXPECT_EQ(mailbox_->findDraftIds({id, original, reply, "999@Drafts", "junk"}),
            (std::map<std::string, std::string>{{id, id}, {reply, reply}}));
}

TEST_F(ImapMailboxTest, AFolderDeletedByAnotherClientIsOneClearSentencePerMessage) {
  MailQuery query;
  query.label = "clients";
  const std::string id = only(limited(query)).id;  // the folder stays selected
  // A separate connection deletes the folder that the mailbox still has selected.
  ImapConnection another(account().imap);
  ASSERT_TRUE(another.command("DELETE \"Clients\"").ok);

  // Each change reports this sentence once per message, and reading throws it as the whole error
  // text.
  const std::string sentence = "The folder \"Clients\" no longer exists on the mail server.";
  EXPECT_THAT(mailbox_->moveEmailsToTrash({id}), ElementsAre(ChangeResult{id, false, sentence}));
  EXPECT_THAT(mailbox_->setReadState({id}, true), ElementsAre(ChangeResult{id, false, sentence}));
  try {
    mailbox_->readEmailContent(id);
    ADD_FAILURE() << "read a message of a deleted folder";
  } catch (const Error& error) {
    EXPECT_EQ(error.what(), sentence);
  }
  // Trash keeps only its one seeded message, so the failed trash moved nothing.
  EXPECT_EQ(server_->storedCount("Trash"), 1u);
}

TEST_F(ImapMailboxTest, AMoveToAFolderDeletedByAnotherClientNamesTheFolder) {
  const std::vector<EmailRecord> inbox = mailbox_->searchEmails(limited({}));
  // at(1) and at(2) are Quarterly report and Weekly offers, both in INBOX.
  const std::string first = inbox.at(1).id;
  const std::string second = inbox.at(2).id;
  // The mailbox lists Clients before the other client deletes it, so the move aims at a folder the
  // mailbox has seen.
  ASSERT_EQ(mailbox_->listLabelNames(), (std::vector<std::string>{"Clients"}));
  ImapConnection another(account().imap);
  ASSERT_TRUE(another.command("DELETE \"Clients\"").ok);

  const std::string sentence = "The folder \"Clients\" no longer exists on the mail server.";
  EXPECT_THAT(
      mailbox_->moveEmailsToLabel({first, second}, "clients"),
      ElementsAre(ChangeResult{first, false, sentence}, ChangeResult{second, false, sentence}));
  // Nothing left INBOX, and no folder named clients was made in its place.
  EXPECT_EQ(server_->storedCount("INBOX"), 4u);
  EXPECT_EQ(mailbox_->listLabelNames(), std::vector<std::string>{});
}

// Sending through a real SMTP submission server, with the Dovecot's certificate.
class ImapSendingTest : public ImapMailboxTest {
 protected:
  // Both sinks refuse this recipient.
  static constexpr const char* kRefused = "nobody@example.net";

  // A sink that fails to start clears server_ and keeps its error, so SetUp fails each test with
  // that message.
  static void SetUpTestSuite() {
    ImapMailboxTest::SetUpTestSuite();
    if (!server_) return;
    try {
      sink_ =
          std::make_unique<fakes::SmtpSink>(server_->certificatePath(), server_->keyPath(),
                                            fakes::SmtpSinkOptions{.refusedRecipient = kRefused});
      // The second sink expects a STARTTLS upgrade. Both sinks use the Dovecot certificate and
      // key, which the sending settings trust.
      startTlsSink_ = std::make_unique<fakes::SmtpSink>(
          server_->certificatePath(), server_->keyPath(),
          fakes::SmtpSinkOptions{.startTls = true, .refusedRecipient = kRefused});
    } catch (const std::exception& error) {
      startError_ = error.what();
      server_.reset();
    }
  }
  // The sinks stop before the server whose certificate they borrow.
  static void TearDownTestSuite() {
    sink_.reset();
    startTlsSink_.reset();
    ImapMailboxTest::TearDownTestSuite();
  }

  // Copies the IMAP settings and adds SMTP settings for one sink, trusting the Dovecot certificate
  // that the sinks present.
  static ImapAccount sending(const fakes::SmtpSink& sink, SmtpTls tls) {
    ImapAccount sending = account();
    sending.smtp.host = "127.0.0.1";
    sending.smtp.port = sink.port();
    sending.smtp.tls = tls;
    sending.smtp.user = fakes::SmtpSink::kUser;
    sending.smtp.password = fakes::SmtpSink::kPassword;
    sending.smtp.trustedCertificateFile = server_->certificatePath().string();
    return sending;
  }

  static inline std::unique_ptr<fakes::SmtpSink> sink_;
  static inline std::unique_ptr<fakes::SmtpSink> startTlsSink_;
};

TEST_F(ImapSendingTest, SendsOverImplicitTlsAndStartTlsFilesInSentAndRemovesTheDraft) {
  // The Bcc header is folded across two lines, so both addresses must be read from it.
  server_->seed({"Drafts",
                 "From: me@example.org\r\nTo: Ana Lima <ana@example.com>\r\nCc: bo@example.com"
                 "\r\nBcc: boss@example.org,\r\n secret@example.org\r\nSubject: Budget\r\n"
                 "Message-ID: <budget@example.org>\r\n\r\nThe budget is attached.\r\n",
                 kFirst, true, false});
  MailQuery drafts;
  drafts.label = "Drafts";
  const std::string seeded = only(limited(drafts)).id;
  ImapMailbox implicit(sending(*sink_, SmtpTls::implicit));
  implicit.sendApprovedDraft(seeded);

  ASSERT_EQ(sink_->received().size(), 1u);
  const fakes::ReceivedMail mail = sink_->received().front();
  // The envelope sender is the account address, and the recipients are To, Cc and both Bcc
  // addresses in header order. The transmitted message carries no Bcc header at all.
  EXPECT_EQ(mail.mailFrom, "me@example.org");
  EXPECT_THAT(mail.recipients, ElementsAre("ana@example.com", "bo@example.com", "boss@example.org",
                                           "secret@example.org"));
  EXPECT_THAT(mail.message, HasSubstr("Subject: Budget\r\n"));
  EXPECT_THAT(mail.message, HasSubstr("Cc: bo@example.com\r\n"));
  EXPECT_THAT(mail.message, Not(HasSubstr("secret@example.org")));
  EXPECT_THAT(mail.message, Not(HasSubstr("Bcc")));
  // After sending, the draft leaves Drafts, and a copy that keeps the Bcc addresses goes to Sent.
  EXPECT_EQ(server_->storedCount("Drafts"), 0u);
  EXPECT_THAT(server_->storedMessages("Sent"),
              ElementsAre(AllOf(HasSubstr("Subject: Budget"), HasSubstr("secret@example.org"))));

  ImapMailbox startTls(sending(*startTlsSink_, SmtpTls::startTls));
  // A draft made by createDraft goes out over STARTTLS the same way; Sent now holds one copy from
  // each sink.
  startTls.sendApprovedDraft(startTls.createDraft({{"cy@client.example"}, "Contract", "Signed."}));
  ASSERT_EQ(startTlsSink_->received().size(), 1u);
  EXPECT_EQ(startTlsSink_->received().front().recipients,
            (std::vector<std::string>{"cy@client.example"}));
  EXPECT_EQ(server_->storedCount("Drafts"), 0u);
  EXPECT_EQ(server_->storedCount("Sent"), 2u);
}

TEST_F(ImapSendingTest, AFailedSendingIsOneClearSentenceAndKeepsTheDraft) {
  ImapAccount wrongPassword = sending(*sink_, SmtpTls::implicit);
  wrongPassword.smtp.password = "not-the-password";
  ImapAccount untrusted = sending(*sink_, SmtpTls::implicit);
  untrusted.smtp.trustedCertificateFile.reset();
  ImapAccount unreachable = sending(*sink_, SmtpTls::implicit);
  // Nothing listens on a free loopback port, so the connection itself fails.
  unreachable.smtp.port = fakes::freeLoopbackPort();
  struct Case {
    ImapAccount account;
    std::vector<std::string> to;
    const char* sentence;
  };
  // The last case names one accepted and one refused recipient, and the message must then not be
  // delivered to either.
  const Case cases[] = {
      {wrongPassword, {"ana@example.com"}, "refused the log-in for velmora-smtp"},
      {untrusted, {"ana@example.com"}, "showed a certificate that is not trusted"},
      {unreachable, {"ana@example.com"}, "Could not connect to the mail server 127.0.0.1"},
      {sending(*sink_, SmtpTls::implicit), {"ana@example.com", kRefused}, "refused a recipient"},
  };
  // Counts taken before the loop show that no failure delivered a message or filed a copy in Sent.
  const std::size_t sentBefore = server_->storedCount("Sent");
  const std::size_t receivedBefore = sink_->received().size();
  for (const Case& each : cases) {
    ImapMailbox mailbox(each.account);
    const std::string draft = mailbox.createDraft({each.to, "Not sent", "Still here."});
    try {
      mailbox.sendApprovedDraft(draft);
      ADD_FAILURE() << "no error for: " << each.sentence;
    } catch (const Error& error) {
      EXPECT_THAT(error.what(), HasSubstr(each.sentence));
    }
    // The draft is still found after each failure.
    EXPECT_EQ(mailbox.findDraftIds({draft}).size(), 1u) << each.sentence;
  }
  EXPECT_EQ(sink_->received().size(), receivedBefore);
  EXPECT_EQ(server_->storedCount("Sent"), sentBefore);
}

// 300 messages reached through a relay that can drop the connection in the middle of a change.
class ImapLostConnectionTest : public ImapMailboxTest {
 protected:
  // 300 messages make six batches of 50 for the trash move.
  static constexpr int kMessages = 300;

  static void SetUpTestSuite() {
    startServer([] {
      return std::make_unique<fakes::DovecotServer>(fakes::numberedSeedMessages(kMessages, kFirst));
    });
    // The proxy relays to the server's port, and each test's mailbox talks to it instead of the
    // server.
    if (server_) proxy_ = std::make_unique<fakes::CuttingProxy>(server_->port());
  }
  static void TearDownTestSuite() {
    proxy_.reset();
    ImapMailboxTest::TearDownTestSuite();
  }
  // Replaces the mailbox made by the base SetUp with one that reaches the server only through the
  // proxy.
  void SetUp() override {
    ImapMailboxTest::SetUp();
    ImapAccount relayed = account();
    relayed.imap.port = proxy_->port();
    mailbox_ = std::make_unique<ImapMailbox>(relayed);
  }

  static inline std::unique_ptr<fakes::CuttingProxy> proxy_;
};

TEST_F(ImapLostConnectionTest, EveryMessageMovedOrReportedFailedAndUndoRestoresExactlyTheMoved) {
  // A trash move checks which messages are in the inbox, then per batch of 50 reads their
  // Message-IDs and moves them. Cut on consecutive writes, one round lands on a read (the batch
  // stays) and the other on a move the server carries out while its answer is lost (the batch
  // moved, found again in Trash by Message-ID). A connection lost once is made again and the
  // move goes on; lost a second time, the rest is reported.
  struct Case {
    int cutAfter;
    int cuts;
    bool allMove;
  };
  // Cutting after 6 or 7 client writes once loses one session, which is made again, so all 300
  // messages move. Cutting after 8 writes twice also loses the second session, so some of the
  // messages are reported as failed.
  for (const Case& c : {Case{6, 1, true}, Case{7, 1, true}, Case{8, 2, false}}) {
    SCOPED_TRACE(fmt::format("cut after {} writes, {} times", c.cutAfter, c.cuts));
    MailQuery all;
    all.limit = kMessages;
    const std::vector<EmailRecord> listed = mailbox_->searchEmails(all);
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kMessages));
    std::vector<std::string> ids;
    std::map<std::string, std::vector<std::string>> labels;
    for (const EmailRecord& record : listed) {
      ids.push_back(record.id);
      labels[record.id] = record.labels;
    }
    // Arms the proxy to cut the connection after cutAfter client writes, cuts times over.
    proxy_->cutAfterClientWrites(c.cutAfter, c.cuts);
    const std::vector<ChangeResult> results = mailbox_->moveEmailsToTrash(ids);
    proxy_->cutAfterClientWrites(0);  // a cut left over must not reach the undo

    ASSERT_EQ(results.size(), ids.size());
    std::vector<std::string> moved;
    for (const ChangeResult& result : results) {
      if (result.succeeded) {
        moved.push_back(result.emailId);
      } else {
        // Every failed message carries the lost-connection sentence.
        EXPECT_THAT(result.errorMessage.value_or(""),
                    HasSubstr("was lost in the middle of the change, so this email was not moved"));
      }
    }
    if (c.allMove) {
      EXPECT_EQ(moved.size(), ids.size());
    } else {
      EXPECT_GT(moved.size(), 0u);
      EXPECT_LT(moved.size(), ids.size());
    }
    // Server counts must match the reported results exactly: no message was moved but reported
    // failed, and none was reported moved but left behind.
    EXPECT_EQ(server_->storedCount("Trash"), moved.size());
    EXPECT_EQ(server_->storedCount("INBOX"), ids.size() - moved.size());

    // Only the moved ids are restored, with the labels listed before the move, so each case starts
    // again from 300 messages in INBOX.
    const std::vector<ChangeResult> restored = mailbox_->restoreEmailsFromTrash(moved, labels);
    for (const ChangeResult& result : restored) {
      EXPECT_TRUE(result.succeeded) << result.emailId << ": " << result.errorMessage.value_or("");
    }
    EXPECT_EQ(server_->storedCount("Trash"), 0u);
    EXPECT_EQ(server_->storedCount("INBOX"), ids.size());
  }
}

TEST_F(ImapLostConnectionTest, ASessionTheServerEndedUnaskedIsReplacedBeforeTheNextCommand) {
  // Each change here would fail on the ended session, and none of them may be sent twice.
  ASSERT_EQ(mailbox_->searchEmails({.limit = 1}).size(), 1u);
  // Ends the session from the far side; the mailbox sees this only at its next command.
  proxy_->hangUp();
  mailbox_->createLabel("Later");
  proxy_->hangUp();
  // Later exists and holds 0 messages.
  EXPECT_EQ(mailbox_->listLabelSizes().at("Later"), 0u);
  proxy_->hangUp();
  mailbox_->deleteEmptyLabel("Later");
  EXPECT_THAT(mailbox_->listLabelNames(), Not(Contains("Later")));
}

// A server without MOVE: messages are copied, marked deleted and expunged instead.
class ImapWithoutMoveTest : public ImapMailboxTest {
 protected:
  // Same seeds as the base suite, with MOVE left out of what the server offers.
  static void SetUpTestSuite() {
    startServer([] {
      return std::make_unique<fakes::DovecotServer>(seedMessages(),
                                                    fakes::DovecotOptions{.offersMove = false});
    });
  }
};

TEST_F(ImapWithoutMoveTest, TrashAndRestoreCopyAndExpungeAndKeepTrackOfTheMessages) {
  MailQuery query;
  query.fromContains = "ana@example";
  const std::string id = only(limited(query)).id;
  EXPECT_THAT(mailbox_->moveEmailsToTrash({id}), ElementsAre(ChangeResult{id, true, std::nullopt}));
  EXPECT_EQ(server_->storedCount("Trash"), 2u);
  EXPECT_EQ(server_->storedCount("INBOX"), 3u);
  // The id from before the trash still reads the message, and its CR LF line ends come back as LF.
  EXPECT_EQ(mailbox_->readEmailContent(id).bodyText, "Please find the invoice attached.\n");

  // Restoring with the labels INBOX and UNREAD returns the message to INBOX, putting both counts
  // back.
  EXPECT_THAT(mailbox_->restoreEmailsFromTrash({id}, {{id, {"INBOX", "UNREAD"}}}),
              ElementsAre(ChangeResult{id, true, std::nullopt}));
  EXPECT_EQ(server_->storedCount("Trash"), 1u);
  EXPECT_EQ(server_->storedCount("INBOX"), 4u);
}

// One message in each of three folders.
class ImapThreeFoldersTest : public ImapMailboxTest {
 protected:
  static void SetUpTestSuite() {
    startServer([] {
      std::vector<fakes::SeedMessage> messages;
      const std::pair<const char*, const char*> placed[] = {
          {"INBOX", "In the inbox"}, {"Work", "Already at work"}, {"Receipts", "A receipt"}};
      for (const auto& [folder, subject] : placed) {
        // Each message is one second newer than the one before, so the INBOX message is the oldest
        // and the Receipts message the newest.
        messages.push_back(
            {folder, fmt::format("From: a@example.com\r\nSubject: {}\r\n\r\nText.\r\n", subject),
             kFirst + static_cast<std::int64_t>(messages.size()), false, false});
      }
      return std::make_unique<fakes::DovecotServer>(messages);
    });
  }

  // Maps each subject to the folder whose search lists it. Archive is included so that archived
  // messages are placed too.
  std::map<std::string, std::string> folderBySubject() {
    std::map<std::string, std::string> folders;
    for (const char* folder : {"INBOX", "Work", "Receipts", "Archive"}) {
      MailQuery query;
      query.label = folder;
      for (const EmailRecord& record : mailbox_->searchEmails(limited(query))) {
        folders[record.subject] = folder;
      }
    }
    return folders;
  }
};

TEST_F(ImapThreeFoldersTest, ALaterPageFetchesOnlyItsOwnMessages) {
  const std::vector<EmailRecord> all = mailbox_->searchEmails(limited({}));
  ASSERT_EQ(all.size(), 3u);
  // With a start of 1, searchEmailsFrom gives the list without its first record; with 2 it drops
  // two; with 3, the full count, it gives nothing.
  EXPECT_EQ(mailbox_->searchEmailsFrom(limited({}), 1),
            std::vector<EmailRecord>(all.begin() + 1, all.end()));
  MailQuery bySender = limited({});
  bySender.fromContains = "a@example.com";  // checked after the fetch
  EXPECT_EQ(mailbox_->searchEmailsFrom(bySender, 2),
            std::vector<EmailRecord>(all.begin() + 2, all.end()));
  EXPECT_TRUE(mailbox_->searchEmailsFrom(limited({}), 3).empty());
}

TEST_F(ImapThreeFoldersTest, UndoOfAMoveOrAnArchivePutsEachMessageBackIntoItsOwnFolder) {
  const std::map<std::string, std::string> before = folderBySubject();
  ASSERT_EQ(before.size(), 3u);
  const std::vector<EmailRecord> listed = mailbox_->searchEmails(limited({}));
  std::vector<std::string> ids;
  for (const EmailRecord& record : listed) ids.push_back(record.id);
  // The first round moves everything to Work, named in lower case, and the second archives it.
  // Each round is undone with putEmailsBack, passing the same target, or none for the archive.
  for (const std::optional<std::string>& label :
       {std::optional<std::string>("work"), std::optional<std::string>()}) {
    SCOPED_TRACE(label.value_or("archive"));
    const auto changed =
        label ? mailbox_->moveEmailsToLabel(ids, *label) : mailbox_->archiveEmails(ids);
    for (const ChangeResult& result : changed) EXPECT_TRUE(result.succeeded);
    // The change must move some message, so putting back has something to undo.
    EXPECT_NE(folderBySubject(), before);
    for (const ChangeResult& result : mailbox_->putEmailsBack(ids, label, {})) {
      EXPECT_TRUE(result.succeeded) << result.emailId << ": " << result.errorMessage.value_or("");
    }
    EXPECT_EQ(folderBySubject(), before);
  }
}

// Messages whose list rows need a snippet from the start of their body.
class ImapSnippetTest : public ImapMailboxTest {
 protected:
  struct Case {
    const char* subject;
    std::string headersAndBody;  // after the Subject line
    ::testing::Matcher<std::string> snippet;
  };

  // The start of longText once its blank lines collapse into one space.
  static constexpr const char* kLongStart = "Grüße aus München. ";

  // Longer than a list reads; the blank lines put the cut inside the run of three-byte
  // characters, early enough that the snippet reaches it.
  static std::string longText(std::size_t blankLines) {
    std::string text = "Grüße aus München." + std::string(blankLines, '\n');
    for (int i = 0; i < 3000; ++i) text += "€";
    return text;
  }

  // Wraps the encoding at 76 characters per line, each line ending with CR LF.
  static std::string base64Lines(const std::string& bytes) {
    const std::string encoded = base64::encode(bytes);
    std::string lines;
    for (std::size_t at = 0; at < encoded.size(); at += 76)
      lines += encoded.substr(at, 76) + "\r\n";
    return lines;
  }

  // Encodes '=' and every byte from 0x80 up as =XX, turns LF into CR LF, and inserts a soft break
  // =CR LF before a piece would take a line past 72 characters. Each € becomes three pieces, nine
  // characters in all.
  static std::string quotedPrintable(const std::string& bytes) {
    std::string encoded, line;
    for (const char c : bytes) {
      const auto byte = static_cast<unsigned char>(c);
      const std::string piece = byte >= 0x80 || c == '=' ? fmt::format("={:02X}", byte)
                                : c == '\n'              ? std::string("\r\n")
                                                         : std::string(1, c);
      if (line.size() + piece.size() > 72 && c != '\n') {
        encoded += line + "=\r\n";
        line.clear();
      }
      line += piece;
      if (c == '\n') {
        encoded += line;
        line.clear();
      }
    }
    return encoded + line + "\r\n";
  }

  static std::vector<Case> cases() {
    const std::string html = "MIME-Version: 1.0\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n";
    const std::string longStyle = "<style>" + std::string(6000, 'p') + "{color:red}</style>";
    // The snippet must start with the text and at least two €, then hold only whole € characters,
    // so no cut lands inside the three bytes of one.
    const auto cleanlyCut = ::testing::AllOf(::testing::StartsWith(kLongStart + std::string("€€")),
                                             ::testing::Truly([](const std::string& snippet) {
                                               const std::string tail =
                                                   snippet.substr(std::strlen(kLongStart));
                                               for (std::size_t i = 0; i < tail.size(); i += 3) {
                                                 if (tail.compare(i, 3, "€") != 0) return false;
                                               }
                                               return tail.size() % 3 == 0;
                                             }));
    // Expected snippets: runs of spaces, tabs and line breaks collapse to one space, soft breaks
    // and references decode, and head, style and script text is dropped. The plain alternative
    // wins. A tag left open at the cut, or a style sheet filling the text read, leaves only what
    // came before it, and 300 letters keep 200.
    return {
        {"Plain", "\r\nHello Ana,\r\n\r\n  the   invoice\tis attached.\r\n",
         ::testing::Eq("Hello Ana, the invoice is attached.")},
        {"Quoted-printable",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=ISO-8859-1\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\nDie Gr=F6=DFe passt, =\r\nbis bald."
         "\r\n",
         ::testing::Eq("Die Größe passt, bis bald.")},
        {"HTML only",
         html + "<html><head><title>Offers</title><style>p{color:red}</style></head><body>"
                "<script>var tracking = 1;</script><p>Hello&nbsp;<b>there</b> &amp; welcome"
                "</p>\r\n<p>to&#32;our shop</p></body></html>\r\n",
         ::testing::Eq("Hello there & welcome to our shop")},
        {"Alternative with an attachment",
         "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"m\"\r\n\r\n"
         "--m\r\nContent-Type: multipart/alternative; boundary=\"a\"\r\n\r\n"
         "--a\r\nContent-Type: text/plain; charset=UTF-8\r\n\r\nThe plain version.\r\n"
         "--a\r\nContent-Type: text/html; charset=UTF-8\r\n\r\n<p>The HTML version.</p>\r\n"
         "--a--\r\n--m\r\nContent-Type: text/plain; name=\"notes.txt\"\r\n"
         "Content-Disposition: attachment; filename=\"notes.txt\"\r\n\r\nAttached notes.\r\n"
         "--m--\r\n",
         ::testing::Eq("The plain version.")},
        {"Long base64",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: base64\r\n\r\n" +
             base64Lines(longText(2900)),
         cleanlyCut},
        {"Long quoted-printable",
         "MIME-Version: 1.0\r\nContent-Type: text/plain; charset=UTF-8\r\n"
         "Content-Transfer-Encoding: quoted-printable\r\n\r\n" +
             quotedPrintable(longText(1400)),
         cleanlyCut},
        {"HTML cut inside a tag",  // the line feeds are served as CR LF
         html + "<p>Sale starts today</p>" + std::string(2000, '\n') + "<a href=\"https://shop." +
             std::string(3000, 'x') + ".example/\">the shop</a>\r\n",
         ::testing::Eq("Sale starts today")},
        {"HTML cut inside its style sheet", html + longStyle + "<p>Behind the styles</p>\r\n",
         ::testing::Eq("")},
        {"Long plain", "\r\n" + std::string(300, 'a') + " and more\r\n",
         ::testing::Eq(std::string(200, 'a'))},
        {"Empty", "\r\n", ::testing::Eq("")},
    };
  }

  // Seeds one unread INBOX message per case, one second apart, each under its case's subject.
  static void SetUpTestSuite() {
    startServer([] {
      std::vector<fakes::SeedMessage> messages;
      std::int64_t receivedAt = kFirst;
      for (const Case& each : cases()) {
        messages.push_back({"INBOX",
                            fmt::format("From: ana@example.com\r\nSubject: {}\r\n{}", each.subject,
                                        each.headersAndBody),
                            receivedAt++, false, false});
      }
      return std::make_unique<fakes::DovecotServer>(messages);
    });
  }
};

TEST_F(ImapSnippetTest, ListRowsCarryTheStartOfTheReadableTextAndStayUnread) {
  const std::vector<EmailRecord> listed = mailbox_->searchEmails(limited({}));
  std::map<std::string, std::string> snippets;
  for (const EmailRecord& record : listed) snippets[record.subject] = record.snippet;
  for (const Case& each : cases()) {
    EXPECT_THAT(snippets[each.subject], each.snippet) << each.subject;
  }
  MailQuery unread;
  unread.isUnread = true;
  // A fresh mailbox still counts every case as unread, so building the snippets marked nothing
  // seen.
  EXPECT_EQ(ImapMailbox(account()).countEmails(unread), cases().size());
}

// The demo mailbox's messages on a real server answer searches as the demo mailbox does.
class ImapDemoMailboxTest : public ImapMailboxTest {
 protected:
  // One fixed instant is shared by the seed and by the demo mailbox's clock, so times relative to
  // now agree on both sides.
  static constexpr time::Instant kNow{std::chrono::seconds(1765800000)};
  static void SetUpTestSuite() {
    startServer(
        [] { return std::make_unique<fakes::DovecotServer>(fakes::demoSeedMessages(kNow)); });
  }
};

TEST_F(ImapDemoMailboxTest, SearchesGiveWhatTheDemoMailboxGives) {
  const time::FixedClock clock(kNow);
  DemoMailbox demo(clock);
  const std::vector<DemoSample> samples = demoSamples();
  MailQuery latest, sender, subject, unread, important;
  latest.limit = 10;
  // The sender of sample 5 and the first six characters of sample 3's subject give queries that
  // match demo messages.
  sender.fromContains = samples[5].senderAddress;
  subject.subjectContains = samples[3].subject.substr(0, 6);
  unread.isUnread = true;
  important.label = "IMPORTANT";
  // Compares the subject, the display form of the sender, the received time and the unread state,
  // the fields a list row shows.
  const auto seen = [](const std::vector<EmailRecord>& records) {
    std::vector<std::string> lines;
    for (const EmailRecord& record : records) {
      lines.push_back(fmt::format("{} | {} | {} | {}", record.subject, displayForm(record.from),
                                  record.receivedAt, record.isUnread));
    }
    return lines;
  };
  // latest keeps its limit of 10, and the others take the 25 from limited.
  for (const MailQuery& query :
       {latest, limited(sender), limited(subject), limited(unread), limited(important)}) {
    const std::vector<EmailRecord> expected = demo.searchEmails(query);
    EXPECT_FALSE(expected.empty());
    // On failure, the query is printed as JSON.
    EXPECT_EQ(seen(mailbox_->searchEmails(query)), seen(expected)) << Json(query).dump();
  }
  EXPECT_EQ(mailbox_->countEmails(unread), demo.countEmails(unread));
}

}  // namespace
}  // namespace velmora
