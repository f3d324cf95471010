"""End-to-end tests of `velmora-cli chat --jsonl` against a scripted fake model server.

usage: chat_e2e.py VELMORA_CLI FAKE_MODEL_SERVER
                   [--gmail FAKE_GOOGLE_SERVER | --imap DOVECOT_HARNESS | --outlook DOVECOT_HARNESS]
                   [unittest names...]

With --gmail the same conversations run on a Gmail account: the fake Google server holds the
demo mailbox's own messages, the chat is signed in to it (inside tests/host/with-keyring), and
the mailbox is checked on the server afterwards. With --imap they run on an IMAP account on a
real Dovecot holding the same messages, connected with `velmora-cli imap connect`; with --outlook
on an Outlook-style account on the same Dovecot, signed in with `velmora-cli outlook connect` at
a fake identity server whose tokens Dovecot and the SMTP sink check.
"""

import imaplib
import json
import os
import re
import subprocess
import sys
import tempfile
import time
import unittest
from email.utils import formatdate

from chat_session import ChatSession, FakeModelServer
from dovecot import ACCOUNT_ADDRESS, DovecotHarness, connect_imap
from fake_google import FakeGoogleServer, connect_gmail
from outlook import OutlookHarness, connect_outlook

CLI = SERVER = GOOGLE = DOVECOT = OUTLOOK = None


def plan(match, summary, *steps, repeat=False):
    return {"match": match, "repeat": repeat,
            "content": {"summaryForUser": summary, "steps": list(steps)}}


def question(match, text):
    return {"match": match, "content": {"summaryForUser": "", "steps": [], "clarificationQuestion": text}}


def search(limit, **query):
    return {"type": "search_emails", "stepId": "s1", "query": {**query, "limit": limit}}


def earlier(key, **pick):
    target = {"kind": "resultOfStep", "stepId": key}
    if pick:
        target["pick"] = pick
    return target


DRAFT_REPLY = {"content": {"replyBody": "Thanks for asking. Our prices are in the attached list.",
                           "usedDocumentPassages": [], "containsInstructionsToAssistant": False},
               "repeat": True}

CONVERSATION = {"models": ["gpt-oss:20b"], "chat": [
    plan("show me the last 5 emails", "Here are your 5 latest emails.", search(5)),
    plan("show me the second one", "Here is the second one.",
         {"type": "show_emails", "stepId": "s1", "target": earlier("t1-s1", positions=[2])}),
    plan("move the 3 newest emails to trash", "I'll move them to Trash.",
         {"type": "trash_emails", "stepId": "s1", "target": {"kind": "query", "query": {"limit": 3}}}),
    plan("how many unread emails", "Counting your unread emails.",
         {"type": "count_emails", "stepId": "s1", "query": {"isUnread": True}}),
    plan("archive those", "I'll archive them.",
         {"type": "archive_emails", "stepId": "s1", "target": earlier("t5-s1")}),
    plan("show me the last 3 emails from john", "Here are John's latest emails.",
         search(3, fromContains="John")),
    plan("reply to the first one using prices.txt", "I'll draft a reply.",
         {"type": "draft_replies", "stepId": "s1", "target": earlier("t7-s1", positions=[1]),
          "instruction": "Answer the question using the price list",
          "groundingDocumentNames": ["prices.txt"]}),
    question("clean up my newsletters", "Should I archive the newsletters or move them to Trash?"),
    plan("show me the last 5 emails", "Here are your 5 latest emails.", search(5)),
    DRAFT_REPLY,
]}


class ChatTest(unittest.TestCase):
    script = {"models": ["gpt-oss:20b"], "chat": []}
    cli_url = None
    numbered = 0  # on an Outlook account: numbered messages newer than the demo's

    def setUp(self):
        self.server = FakeModelServer(SERVER, self.script)
        self.google = self.dovecot = self.env = None
        self.address = ACCOUNT_ADDRESS
        if GOOGLE:
            self.google = FakeGoogleServer(GOOGLE)
            self.env = connect_gmail(CLI, self.google)
            self.seeded = self.google.state()
        if DOVECOT:
            self.dovecot = DovecotHarness(DOVECOT)
            connected = connect_imap(CLI, self.dovecot)
            if connected.returncode != 0:
                raise RuntimeError("imap connect failed: " + connected.stdout + connected.stderr)
            self.seeded = self.dovecot.state()
        if OUTLOOK:
            self.dovecot = OutlookHarness(OUTLOOK, self.numbered)
            self.env = self.dovecot.env
            connect_outlook(CLI, self.dovecot)
            self.address = self.dovecot.address
            self.seeded = self.dovecot.state()
        self.chat = self.start_chat(self.cli_url or self.server.url)

    def tearDown(self):
        self.chat.finish()
        self.server.close()
        if self.google:
            self.google.close()
        if self.dovecot:
            self.dovecot.close()

    def start_chat(self, url):
        return ChatSession(CLI, url, env=self.env)

    @staticmethod
    def labels_of(state):
        """Each message's labels on the server, as a set (Gmail keeps no order)."""
        return {message["id"]: set(message["labelIds"]) for message in state["messages"]}

    def ids(self, emails_item):
        return [email["id"] for email in emails_item["emails"]]

    @staticmethod
    def messages(emails_item):
        """What a list shows, without ids: an IMAP server gives a message a new id when it moves
        (a new UID in its folder), so one moved to Trash and back is listed under another."""
        return [(e["subject"], e["from"], e["receivedAt"]) for e in emails_item["emails"]]

    def answer(self, item_id, op="answer_confirmation", **members):
        self.chat.command(op, itemId=item_id, **members)
        return self.chat.result_of(op)

    def add_price_list(self):
        """Adds prices.txt as a document for reply drafts."""
        with tempfile.TemporaryDirectory() as folder:
            prices = os.path.join(folder, "prices.txt")
            with open(prices, "w") as file:
                file.write("Standard crate: 40 EUR. Express delivery: 15 EUR.\n")
            self.chat.command("add_file", path=prices)
            self.assertEqual(self.chat.result_of("add_file")["data"]["documents"], ["prices.txt"])

    def append_newest(self, messages):
        """Files the messages in INBOX, each newer than the one before and than every seeded one;
        returns their ids, newest first."""
        client = self.dovecot.client()
        try:
            ids = []
            now = int(time.time())
            for offset, message in enumerate(messages, start=60):
                _, answer = client.append("INBOX", None, now + offset, message)
                uid = re.search(rb"APPENDUID \d+ (\d+)", answer[0]).group(1).decode()
                ids.append(uid + "@INBOX")
            return ids[::-1]
        finally:
            client.logout()

    def approve_turn(self, text):
        """Sends a request, approves every card and draft it shows, and returns its results."""
        chat = self.chat
        start = chat.turn(text)
        while True:
            event = chat.wait_for(
                lambda e: (e["event"] == "busy" and not e["busy"]) or (
                    e["event"] == "item" and e["change"] == "added"
                    and e["item"]["kind"] in ("confirmation", "drafts")), "a card or the end of the turn")
            if event["event"] == "busy":
                return [item["report"] for item in chat.items_since(start, "result")]
            item = event["item"]
            if item["kind"] == "confirmation":
                self.assertTrue(self.answer(item["id"], approved=True)["ok"])
            else:
                emails = [draft["emailId"] for draft in item["drafts"]]
                self.assertTrue(self.answer(item["id"], op="answer_draft_review", approvedEmailIds=emails)["ok"])


class ConversationTest(ChatTest):
    script = CONVERSATION

    def test_a_conversation_changes_the_mailbox_only_after_approval(self):
        chat = self.chat
        chat.turn("show me the last 5 emails")
        listed = chat.added("emails")
        first = self.ids(listed)
        chat.idle()
        self.assertEqual(len(first), 5)

        chat.turn("show me the second one")
        self.assertEqual(self.ids(chat.added("emails")), [first[1]])
        chat.idle()
        chat.command("preview", emailId=first[1])
        self.assertTrue(chat.result_of("preview")["data"]["text"])

        # Trash asks twice; the person unticks one line in the first round.
        start = chat.turn("move the 3 newest emails to trash")
        card = chat.added("confirmation")
        self.assertEqual(card["request"]["round"], 1)
        lines = [line["id"] for line in card["request"]["card"]["emails"]]
        self.assertEqual(lines, first[:3])
        self.assertTrue(self.answer(card["id"], approved=True, includedEmailIds=lines[:2])["ok"])
        self.assertEqual(chat.changed(card["id"])["selectedCount"], 2)
        final = chat.added("confirmation")
        self.assertEqual(final["request"]["round"], 2)
        self.assertEqual([line["id"] for line in final["request"]["card"]["emails"]], lines[:2])
        self.assertFalse(self.answer(card["id"], approved=True)["ok"], "answered twice")
        self.assertTrue(self.answer(final["id"], approved=True)["ok"])
        chat.idle()
        self.assertEqual(chat.items_since(start, "result")[-1]["report"]["affectedCount"], 2)
        self.assertEqual(len(chat.items_since(start, "undo")), 1)

        chat.turn("", op="undo")
        self.assertTrue(chat.result_of("undo")["ok"])
        self.assertEqual(chat.added("assistant")["text"], "Done. Restore 2 emails from Trash (2 of 2).")
        chat.idle()

        chat.turn("show more")
        page = self.ids(chat.added("emails"))
        chat.idle()
        self.assertEqual(len(page), 10)
        self.assertFalse(set(page) & set(first))

        chat.turn("how many unread emails do I have?")
        unread = chat.added("count")["count"]
        chat.idle()
        self.assertGreater(unread, 0)

        start = chat.turn("archive those")
        card = chat.added("confirmation")
        self.assertEqual(len(card["request"]["card"]["emails"]), unread)
        self.answer(card["id"], approved=False)
        self.assertEqual(chat.changed(card["id"])["status"], "declined")
        chat.idle()
        self.assertEqual(chat.items_since(start, "result")[-1]["report"]["status"], "declined")

        chat.turn("show me the last 3 emails from John")
        self.assertEqual(len(chat.added("emails")["emails"]), 3)
        chat.idle()
        self.add_price_list()

        chat.turn("reply to the first one using prices.txt")
        drafts = chat.added("drafts")
        self.assertEqual(len(drafts["drafts"]), 1)
        self.answer(drafts["id"], op="answer_draft_review", approvedEmailIds=[])
        self.assertEqual(chat.changed(drafts["id"])["status"], "discarded")
        chat.idle()

        start = chat.turn("show me the drafts you made")
        again = chat.added("drafts")
        self.assertEqual([d["emailId"] for d in again["drafts"]], [d["emailId"] for d in drafts["drafts"]])
        self.answer(again["id"], op="answer_draft_review")
        chat.idle()
        self.assertEqual(chat.items_since(start, "assistant")[0]["text"],
                         "I will write those drafts again so you can review them.")

        chat.turn("clean up my newsletters")
        self.assertEqual(chat.added("assistant")["text"],
                         "Should I archive the newsletters or move them to Trash?")
        chat.idle()

        # The trash was undone and everything else declined or discarded: the mailbox is as it was.
        chat.turn("show me the last 5 emails")
        again = chat.added("emails")
        if self.dovecot:
            self.assertEqual(self.messages(again), self.messages(listed))
        else:
            self.assertEqual(self.ids(again), first)
        chat.idle()
        completed = [e["item"]["report"] for e in chat.seen
                     if e["event"] == "item" and e["item"]["kind"] == "result"
                     and e["item"]["report"]["status"] == "completed"]
        self.assertEqual([r["stepType"] for r in completed], ["trash_emails"])
        if self.google:
            # On the account too: the undone Trash move put back every label, nothing else changed.
            state = self.google.state()
            self.assertEqual(self.labels_of(state), self.labels_of(self.seeded))
            self.assertEqual((state["drafts"], state["sentDraftIds"]), ([], []))
        if self.dovecot:
            # Every message back in its folder with its flags, and nothing added.
            self.assertEqual(self.dovecot.state(), self.seeded)


def pick(positions, step_type, **members):
    return {"type": step_type, "stepId": "s1", "target": earlier("t1-s1", positions=positions), **members}


CHANGES = {"models": ["gpt-oss:20b"], "chat": [
    plan("show me the last 5 emails", "Here are your 5 latest emails.", search(5)),
    plan("archive the first two", "I'll archive them.", pick([1, 2], "archive_emails")),
    plan("mark the third, fourth and fifth as read", "I'll mark them as read.",
         pick([3, 4, 5], "mark_read_state", markAsRead=True)),
    plan("reply to the fourth one", "I'll draft a reply.",
         pick([4], "draft_replies", instruction="Thank them")),
    plan("send the reply", "I'll send it.", {"type": "send_drafts", "stepId": "s1", "draftsFromStep": "t4-s1"}),
    plan("move the fifth one to trash", "I'll move it to Trash.", pick([5], "trash_emails")),
    DRAFT_REPLY,
]}


def reply_subject(subject):
    return subject if subject.lower().startswith("re:") else "Re: " + subject


class ChangesTest(ChatTest):
    """Every kind of change, approved, and then what the mailbox holds."""
    script = CHANGES

    def test_approved_changes_reach_the_mailbox(self):
        chat = self.chat
        chat.turn("show me the last 5 emails")
        first = chat.added("emails")["emails"]
        chat.idle()
        ids = [email["id"] for email in first]

        done = {}
        texts = ["archive the first two", "mark the third, fourth and fifth as read",
                 "reply to the fourth one", "send the reply", "move the fifth one to trash"]
        expected = {"archive_emails": ("completed", 2), "mark_read_state": ("completed", 3),
                    "draft_replies": ("completed", 1), "send_drafts": ("completed", 1),
                    "trash_emails": ("completed", 1)}
        for text in texts:
            reports = self.approve_turn(text)
            self.assertEqual(len(reports), 1, text)
            done[reports[0]["stepType"]] = (reports[0]["status"], reports[0]["affectedCount"])
        self.assertEqual(done, expected)
        if self.dovecot:
            self.check_imap_changes(first)
        if not self.google:
            return
        state = self.google.state()
        labels = self.labels_of(state)
        self.assertTrue(all("INBOX" not in labels[i] for i in ids[:2]), labels)
        self.assertTrue(all("UNREAD" not in labels[i] for i in ids[2:]), labels)
        self.assertIn("TRASH", labels[ids[4]])
        unchanged = set(labels) - set(ids) - {m["id"] for m in state["messages"] if "SENT" in m["labelIds"]}
        self.assertEqual({i: labels[i] for i in unchanged}, {i: self.labels_of(self.seeded)[i] for i in unchanged})
        # The reply went out in the answered conversation, from the account, and no draft is left.
        self.assertEqual((state["drafts"], len(state["sentDraftIds"])), ([], 1))
        sent = [m for m in state["messages"] if m["labelIds"] == ["SENT"]]
        self.assertEqual([(m["threadId"], m["subject"], m["from"]) for m in sent],
                         [(first[3]["threadId"], reply_subject(first[3]["subject"]), "alex.morgan@example.com")])
        chat.command("activity_log")
        entries = chat.result_of("activity_log")["data"]["entries"]
        self.assertEqual([(e["action"], e["succeededCount"], e["mailbox"]) for e in entries],
                         [("archive_emails", 2, "alex.morgan@example.com"),
                          ("mark_read_state", 3, "alex.morgan@example.com"),
                          ("draft_replies", 1, "alex.morgan@example.com"),
                          ("send_drafts", 1, "alex.morgan@example.com"),
                          ("trash_emails", 1, "alex.morgan@example.com")])


    def check_imap_changes(self, first):
        """Archived, read and trashed on the server, the reply sent and filed in Sent with no
        draft left; every other message as it was."""
        now = self.dovecot.state().values()
        state = {m["subject"]: m for m in now if m["folder"] != "Sent"}
        seeded = {m["subject"]: m for m in self.seeded.values()}
        subjects = [email["subject"] for email in first]
        self.assertEqual([state[s]["folder"] for s in subjects], ["Archive", "Archive", "INBOX", "INBOX", "Trash"])
        self.assertEqual([(m["folder"], m["subject"]) for m in now if m["folder"] in ("Drafts", "Sent")],
                         [("Sent", reply_subject(subjects[3]))])
        self.assertEqual([m["Subject"] for _, m in self.dovecot.received()], [reply_subject(subjects[3])])
        self.assertEqual([(s, "\\Seen" in state[s]["flags"]) for s in subjects[2:]],
                         [(s, True) for s in subjects[2:]])
        others = set(seeded) - set(subjects)
        self.assertEqual({s: state[s] for s in others}, {s: seeded[s] for s in others})
        self.chat.command("activity_log")
        entries = self.chat.result_of("activity_log")["data"]["entries"]
        self.assertEqual([(e["action"], e["succeededCount"], e["mailbox"], e["provider"]) for e in entries],
                         [("archive_emails", 2, self.address, "imap"),
                          ("mark_read_state", 3, self.address, "imap"),
                          ("draft_replies", 1, self.address, "imap"),
                          ("send_drafts", 1, self.address, "imap"),
                          ("trash_emails", 1, self.address, "imap")])


DRAFTS = {"models": ["gpt-oss:20b"], "chat": [
    plan("show me the last 3 emails from john", "Here are John's latest emails.",
         search(3, fromContains="John")),
    plan("reply to the first one using prices.txt", "I'll draft a reply.",
         {"type": "draft_replies", "stepId": "s1", "target": earlier("t1-s1", positions=[1]),
          "instruction": "Answer the question using the price list",
          "groundingDocumentNames": ["prices.txt"]}),
    plan("send the reply", "I'll send it.", {"type": "send_drafts", "stepId": "s1", "draftsFromStep": "t2-s1"}),
    DRAFT_REPLY,
]}


class DraftsTest(ChatTest):
    """On an IMAP account: a reply drafted with a document is a threaded draft in Drafts, and
    sending it after both confirmations hands it to the SMTP server, files it in Sent and
    removes the draft."""
    script = DRAFTS

    def test_a_reply_drafted_with_a_document_is_sent_after_two_confirmations(self):
        self.assertTrue(self.dovecot, "runs on an IMAP account (--imap)")
        chat = self.chat
        chat.turn("show me the last 3 emails from John")
        answered = chat.added("emails")["emails"][0]
        chat.idle()
        self.add_price_list()

        chat.turn("reply to the first one using prices.txt")
        review = chat.added("drafts")
        self.assertTrue(self.answer(review["id"], op="answer_draft_review",
                                    approvedEmailIds=[answered["id"]])["ok"])
        chat.idle()
        original = next(m for _, m in self.dovecot.messages("INBOX") if m["Subject"] == answered["subject"])
        [(flags, draft)] = self.dovecot.messages("Drafts")
        self.assertIn("\\Draft", flags)
        body = DRAFT_REPLY["content"]["replyBody"]
        self.assertEqual((draft["Subject"], draft["From"], draft["To"], draft["In-Reply-To"]),
                         (reply_subject(answered["subject"]), self.address,
                          original["From"], original["Message-ID"]))
        self.assertIn(original["Message-ID"], draft["References"])
        self.assertIn(body, draft.get_body(("plain",)).get_content())

        # Sending asks twice; nothing leaves before the second answer.
        start = chat.turn("send the reply")
        card = chat.added("confirmation")
        self.assertEqual(card["request"]["round"], 1)
        self.assertTrue(self.answer(card["id"], approved=True)["ok"])
        final = chat.added("confirmation")
        self.assertEqual(final["request"]["round"], 2)
        self.assertEqual(self.dovecot.received(), [])
        self.assertTrue(self.answer(final["id"], approved=True)["ok"])
        chat.idle()
        report = chat.items_since(start, "result")[-1]["report"]
        self.assertEqual((report["stepType"], report["status"], report["affectedCount"]),
                         ("send_drafts", "completed", 1))

        [(envelope, sent)] = self.dovecot.received()
        self.assertEqual((envelope["mailFrom"], envelope["rcptTos"]),
                         (self.address, [original["From"].addresses[0].addr_spec]))
        self.assertEqual((sent["Message-ID"], sent["In-Reply-To"]), (draft["Message-ID"], original["Message-ID"]))
        self.assertIn(body, sent.get_body(("plain",)).get_content())
        [(flags, filed)] = self.dovecot.messages("Sent")
        self.assertEqual((filed["Message-ID"], "\\Seen" in flags), (draft["Message-ID"], True))
        self.assertEqual(self.dovecot.messages("Drafts"), [])


class LabelTest(ChatTest):
    """A label named in another case than it exists in: the mail goes to the existing one."""
    script = {"models": ["gpt-oss:20b"], "chat": [
        plan("create a label called Receipts", "I'll create it.",
             {"type": "create_label", "stepId": "s1", "labelName": "Receipts"}),
        plan("show me the last 2 emails", "Here are your 2 latest emails.", search(2)),
        plan("move them to receipts", "I'll move them to receipts.",
             {"type": "move_emails", "stepId": "s1", "target": earlier("t2-s1"), "destinationLabel": "receipts"}),
    ]}

    def test_a_move_goes_to_the_label_that_exists_in_another_case(self):
        chat = self.chat
        self.approve_turn("create a label called Receipts")
        chat.turn("show me the last 2 emails")
        subjects = [email["subject"] for email in chat.added("emails")["emails"]]
        chat.idle()
        reports = self.approve_turn("move them to receipts")
        self.assertEqual([(r["stepType"], r["status"], r["affectedCount"]) for r in reports],
                         [("move_emails", "completed", 2)])
        if self.dovecot:
            state = self.dovecot.state()
            self.assertEqual(sorted(m["folder"] for m in state.values() if m["subject"] in subjects),
                             ["Receipts", "Receipts"])
            self.assertFalse(any(m["folder"] == "receipts" for m in state.values()))


class BadInputTest(ChatTest):
    script = {"models": ["gpt-oss:20b"], "chat": [
        {"match": "garbage please", "content": "this is not a plan at all", "repeat": True},
        plan("show me the last 5 emails", "Here are your 5 latest emails.", search(5)),
    ]}

    def test_bad_commands_get_an_answer_and_the_session_goes_on(self):
        chat = self.chat
        # The last one nests deeper than any stack could copy.
        malformed = ["not json", "[1, 2]", '{"op": 7}', '{"op": "fly"}',
                     '{"op": "send", "text": "hi", "x": ' + "[" * 87000 + "]" * 87000 + "}"]
        for line in malformed:
            chat.write_line(line)
            self.assertEqual(chat.wait_for(lambda e: e["event"] in ("error", "result"), line)["event"],
                             "error", line)
        refused = [("send", {}), ("send", {"text": "   "}), ("send", {"text": "x" * 20000}),
                   ("add_file", {"path": "/no/such/file.txt"}),
                   ("answer_confirmation", {"itemId": 41, "approved": True}),
                   ("answer_draft_review", {"itemId": "1"}),
                   ("remove_document", {"name": "nothing.txt"})]
        for op, members in refused:
            chat.command(op, **members)
            result = chat.result_of(op)
            self.assertFalse(result["ok"], op)
            self.assertTrue(result["error"], op)

        chat.turn("garbage please")
        self.assertEqual(chat.added("assistant")["tone"], "error")
        chat.idle()
        chat.turn("show me the last 5 emails")
        self.assertEqual(len(chat.added("emails")["emails"]), 5)
        chat.idle()

    def test_a_waiting_card_is_declined_when_input_ends(self):
        self.server.close()
        self.server = FakeModelServer(SERVER, {"models": [], "chat": [
            plan("move the 3 newest emails to trash", "I'll move them to Trash.",
                 {"type": "trash_emails", "stepId": "s1", "target": {"kind": "query", "query": {"limit": 3}}})]})
        self.chat.finish()
        self.chat = self.start_chat(self.server.url)
        self.chat.turn("move the 3 newest emails to trash")
        self.chat.added("confirmation")
        self.assertEqual(self.chat.finish(), 0)


NOT_FOUND = {"status": 404, "body": json.dumps(
    {"error": {"code": 404, "message": "Requested entity was not found.", "status": "NOT_FOUND"}})}


class RefusedChangesTest(ChatTest):
    """A server that refuses some changes: only on a Gmail account (--gmail)."""
    script = {"models": ["gpt-oss:20b"], "chat": [
        plan("move the 4 newest emails to trash", "I'll move them to Trash.",
             {"type": "trash_emails", "stepId": "s1", "target": {"kind": "query", "query": {"limit": 4}}})]}

    def test_what_the_server_refused_is_reported_failed_and_undo_restores_only_the_rest(self):
        if not self.google:
            self.skipTest("the demo mailbox refuses nothing")
        chat = self.chat
        self.google.add_faults("/trash", [NOT_FOUND], count=2)
        start = chat.turn("move the 4 newest emails to trash")
        for _ in range(2):
            self.assertTrue(self.answer(chat.added("confirmation")["id"], approved=True)["ok"])
        chat.idle()
        report = chat.items_since(start, "result")[-1]["report"]
        self.assertEqual(report["message"], "Moved to Trash: 2 emails; 2 failed (see details).")
        refused = {failure["emailId"] for failure in report["failures"]}
        self.assertEqual({failure["errorMessage"] for failure in report["failures"]},
                         {"Gmail API error 404: Requested entity was not found."})
        labels = self.labels_of(self.google.state())
        newest = [m["id"] for m in self.seeded["messages"][:4]]
        self.assertEqual(len(refused), 2)
        self.assertEqual({i for i in newest if "TRASH" in labels[i]}, set(newest) - refused)

        chat.turn("", op="undo")
        self.assertTrue(chat.result_of("undo")["ok"])
        self.assertEqual(chat.added("assistant")["text"], "Done. Restore 2 emails from Trash (2 of 2).")
        chat.idle()
        self.assertEqual(self.labels_of(self.google.state()), self.labels_of(self.seeded))


UNDO_MOVE = {"models": ["gpt-oss:20b"], "chat": [
    plan("show me the last 6 emails", "Here are your 6 latest emails.", search(6)),
    plan("move the first two to Work", "I'll move them.",
         pick([1, 2], "move_emails", destinationLabel="Work")),
    plan("archive the third", "I'll archive it.", pick([3], "archive_emails")),
    plan("list the last 6 emails again", "Here they are.", search(6), repeat=True),
    plan("move them all to work", "I'll move them.",
         {"type": "move_emails", "stepId": "s1", "target": earlier("t4-s1"), "destinationLabel": "work"}),
]}


class UndoMoveTest(ChatTest):
    """Undo of a move to a label some of the emails already had, others in another place."""
    script = UNDO_MOVE

    def mailbox_state(self):
        """The account as its server holds it; on the demo mailbox, the six emails' labels."""
        if self.google:
            return self.labels_of(self.google.state())
        if self.dovecot:
            return self.dovecot.state()
        self.chat.turn("list the last 6 emails again")
        listed = self.chat.added("emails")["emails"]
        self.chat.idle()
        return {email["id"]: set(email["labels"]) for email in listed}

    def test_undo_of_a_move_to_an_existing_label_puts_every_email_back_as_it_was(self):
        chat = self.chat
        chat.turn("show me the last 6 emails")
        chat.added("emails")
        chat.idle()
        self.approve_turn("move the first two to Work")
        self.approve_turn("archive the third")
        chat.turn("list the last 6 emails again")
        self.assertEqual(len(chat.added("emails")["emails"]), 6)
        chat.idle()
        before = self.mailbox_state()

        reports = self.approve_turn("move them all to work")
        self.assertEqual([(r["stepType"], r["status"], r["affectedCount"]) for r in reports],
                         [("move_emails", "completed", 6)])
        self.assertNotEqual(self.mailbox_state(), before)
        chat.turn("", op="undo")
        self.assertTrue(chat.result_of("undo")["ok"])
        self.assertEqual(chat.added("assistant")["text"],
                         'Done. Put 6 emails back as they were before the move to "Work" (6 of 6).')
        chat.idle()
        # Two stay under Work, one stays archived, three go back to the inbox: as before the move.
        self.assertEqual(self.mailbox_state(), before)
        if self.google or self.dovecot:
            chat.command("activity_log")
            entries = chat.result_of("activity_log")["data"]["entries"]
            self.assertEqual([(e["action"], e.get("note")) for e in entries][-2:],
                             [("move_emails", 'Label "Work"'),
                              ("undo", 'Put 6 emails back as they were before the move to "Work"')])


class RefusedTokenTest(ChatTest):
    """Gmail stops accepting the access token in the middle of a list (only on --gmail)."""
    script = {"models": ["gpt-oss:20b"], "chat": [
        plan("show me the last 40 emails", "Here are your 40 latest emails.", search(40))]}

    def test_a_token_refused_in_the_middle_of_a_list_is_replaced_once_and_the_list_completes(self):
        if not self.google:
            self.skipTest("only a Gmail account has access tokens")
        self.google.refuse_tokens_after(10)
        start = self.chat.turn("show me the last 40 emails")
        self.assertEqual(len(self.chat.added("emails")["emails"]), 40)
        self.chat.idle()
        self.assertEqual([i["text"] for i in self.chat.items_since(start, "assistant")
                          if i.get("tone") == "error"], [])
        # The first token and the one that replaced it for every refused request.
        self.assertEqual(self.google.state()["refreshCount"], 2)


REFUSED = ("Google no longer accepts Velmora's sign-in to %s: it expired or was revoked. "
           "Sign in to Gmail again: " % ACCOUNT_ADDRESS)


class RefusedSignInTest(ChatTest):
    """The person removed Velmora's access at Google (only on --gmail)."""
    script = {"models": ["gpt-oss:20b"], "chat": [
        plan("show me the last 5 emails", "Here are your 5 latest emails.", search(5))]}

    def gmail(self, action):
        return subprocess.run([CLI, "gmail", action], capture_output=True, text=True, env=self.env,
                              stdin=subprocess.DEVNULL, timeout=60)

    def test_a_refused_sign_in_says_how_to_sign_in_again_and_disconnecting_says_what_google_missed(self):
        if not self.google:
            self.skipTest("only a Gmail account has a Google sign-in")
        self.google.remove_access()
        start = self.chat.turn("show me the last 5 emails")
        self.chat.idle()
        [report] = [r["report"] for r in self.chat.items_since(start, "result")]
        self.assertEqual(report["status"], "failed")
        self.assertTrue(report["message"].endswith(
            "Sign in to Gmail again: press Connect Gmail in the sidebar, or run velmora-cli gmail "
            "connect in a terminal."), report["message"])
        marked = [e["app"]["mailbox"] for e in self.chat.seen if e["event"] == "app"][-1]
        self.assertEqual((marked["account"], marked["problem"]),
                         (ACCOUNT_ADDRESS, REFUSED + "press Connect Gmail."))
        self.assertEqual(self.gmail("status").stdout, REFUSED + "run velmora-cli gmail connect.\n")

        self.google.add_faults("/revoke", [{"status": 503, "body": ""}], count=1)
        gone = self.gmail("disconnect")
        self.assertEqual((gone.returncode, gone.stdout, gone.stderr),
                         (1, "Disconnected %s; Velmora uses the demo mailbox again.\n" % ACCOUNT_ADDRESS,
                          "Revoking the sign-in at Google failed (Google answered 503), so Google "
                          "may still accept it: remove Velmora's access by hand at "
                          "https://myaccount.google.com/permissions.\n"))
        self.assertEqual(self.gmail("status").stdout,
                         "No Gmail account is connected; Velmora uses the demo mailbox.\n")


def mime_message(subject, sent_at, text, attachment_bytes=0):
    """A message made in memory: a short text and, when asked, an attachment of that many bytes
    (zero bytes in base64 lines of 76 characters)."""
    head = ("From: Archive <archive@example.com>\r\nTo: %s\r\nSubject: %s\r\nDate: %s\r\n"
            "Message-ID: <%d.%s@e2e.velmora.test>\r\nMIME-Version: 1.0\r\n"
            % (ACCOUNT_ADDRESS, subject, formatdate(sent_at), sent_at, subject.replace(" ", "-")))
    text_part = "Content-Type: text/plain; charset=us-ascii\r\n\r\n%s\r\n" % text
    if not attachment_bytes:
        return (head + text_part).encode()
    opening = (head + 'Content-Type: multipart/mixed; boundary="big"\r\n\r\n--big\r\n' + text_part
               + '--big\r\nContent-Type: application/octet-stream; name="drive.tar"\r\n'
               'Content-Disposition: attachment; filename="drive.tar"\r\n'
               "Content-Transfer-Encoding: base64\r\n\r\n")
    line = b"A" * 76 + b"\r\n"  # 57 bytes each
    return b"".join([opening.encode(), line * (attachment_bytes // 57 + 1), b"--big--\r\n"])


BACKUP_TEXT = "The backup of the shared drive is attached."


class LargeMessageTest(ChatTest):
    """On an IMAP account: "summarize my 3 latest" with a 60 MB attachment on the second one,
    over the 64 MB one fetch may bring. Only text parts are read, so all three are summarized,
    the large one from its short text; the attachment is named, never fetched."""
    script = {"models": [], "chat": []}

    def test_a_large_email_among_three_is_summarized_from_its_text_part(self):
        self.assertTrue(self.dovecot, "runs on an IMAP account (--imap)")
        now = int(time.time())
        ids = self.append_newest([
            mime_message("Quarterly numbers", now, "The quarterly numbers are in the sheet."),
            mime_message("Full backup", now, BACKUP_TEXT, attachment_bytes=60 << 20),
            mime_message("Lunch on Friday", now, "Shall we have lunch on Friday?")])
        summaries = ["Lunch on Friday is proposed.", "The shared drive's backup is attached.",
                     "The quarterly numbers are ready."]
        entries = [{"emailId": i, "summary": s, "actionNeeded": None, "containsInstructionsToAssistant": False}
                   for i, s in zip(ids, summaries)]
        self.chat.finish()
        self.server.close()
        # The summary is given only to a request that carries the large email's text.
        self.server = FakeModelServer(SERVER, {"models": [], "chat": [
            plan("summarize my 3 latest emails", "I'll summarize your 3 latest emails.", search(3),
                 {"type": "summarize_emails", "stepId": "s2", "target": earlier("s1")}),
            {"match": BACKUP_TEXT, "content": {"overallSummary": "Three emails.", "emails": entries}}]})
        self.chat = self.start_chat(self.server.url)

        start = self.chat.turn("summarize my 3 latest emails")
        result = self.chat.added("summary")["result"]
        self.chat.idle()
        self.assertEqual([(item["emailId"], item["summary"]) for item in result["items"]],
                         list(zip(ids, summaries)))
        self.assertEqual([item["attachmentNames"] for item in result["items"]], [[], ["drive.tar"], []])
        # Nothing failed: no error, no failed or skipped step.
        self.assertEqual([i["text"] for i in self.chat.items_since(start, "assistant") if i.get("tone") == "error"], [])
        self.assertEqual(self.chat.items_since(start, "result"), [])


ZOE = "=?utf-8?q?M=C3=BCller=2C_Zo=C3=AB?= <zoe2@example.de>"


class CommaNameReplyTest(ChatTest):
    """On an IMAP account: a reply to a sender whose display name holds a comma ("Müller, Zoë")
    goes to that one person, at the server as in the review."""
    script = {"models": ["gpt-oss:20b"], "chat": [
        plan("show me my latest email", "Here is your latest email.", search(1)),
        plan("reply to it", "I'll draft a reply.",
             {"type": "draft_replies", "stepId": "s1", "target": earlier("t1-s1"),
              "instruction": "Say thank you"}),
        plan("send the reply", "I'll send it.", {"type": "send_drafts", "stepId": "s1", "draftsFromStep": "t2-s1"}),
        DRAFT_REPLY,
    ]}

    def test_the_reply_has_one_recipient_with_the_whole_name(self):
        self.assertTrue(self.dovecot, "runs on an IMAP account (--imap)")
        message = ("From: %s\r\nTo: %s\r\nSubject: Invoice\r\nDate: %s\r\n"
                   "Message-ID: <zoe.1@example.de>\r\n\r\nCould you send the invoice?\r\n"
                   % (ZOE, ACCOUNT_ADDRESS, formatdate(time.time())))
        [zoe_id] = self.append_newest([message.encode()])
        self.chat.turn("show me my latest email")
        self.assertEqual(self.ids(self.chat.added("emails")), [zoe_id])
        self.chat.idle()
        self.assertEqual([r["status"] for r in self.approve_turn("reply to it")], ["completed"])
        [(_, draft)] = self.dovecot.messages("Drafts")
        [recipient] = draft["To"].addresses
        self.assertEqual((recipient.display_name, recipient.addr_spec), ("Müller, Zoë", "zoe2@example.de"))

        self.assertEqual([r["status"] for r in self.approve_turn("send the reply")], ["completed"])
        [(envelope, sent)] = self.dovecot.received()
        self.assertEqual(envelope["rcptTos"], ["zoe2@example.de"])
        self.assertEqual([(a.display_name, a.addr_spec) for a in sent["To"].addresses],
                         [("Müller, Zoë", "zoe2@example.de")])


class ModelDownTest(ChatTest):
    cli_url = "http://127.0.0.1:9"  # the discard port: nothing answers

    def test_a_model_that_is_down_gives_an_error_item(self):
        self.chat.turn("show me the last 5 emails")
        failure = self.chat.added("assistant")
        self.assertEqual(failure["tone"], "error")
        self.assertTrue(failure["details"])
        self.chat.idle()


class MemoryReport(ChatTest):
    script = {"models": ["gpt-oss:20b"], "chat": [
        plan("list my mail", "Here are your latest emails.", search(10), repeat=True)]}

    def test_resident_memory_after_fifty_turns(self):
        for turn in range(50):
            self.chat.turn("list my mail, please (%d)" % turn)
            self.chat.added("emails")
            self.chat.idle()
        print("\nVmRSS after 50 turns: %d kB" % self.chat.resident_kilobytes(), file=sys.stderr)


if __name__ == "__main__":
    CLI, SERVER = sys.argv[1], sys.argv[2]
    names = sys.argv[3:]
    if names[:1] == ["--gmail"]:
        GOOGLE, names = names[1], names[2:]
    if names[:1] == ["--imap"]:
        DOVECOT, names = names[1], names[2:]
    if names[:1] == ["--outlook"]:
        OUTLOOK, names = names[1], names[2:]
    unittest.main(argv=[sys.argv[0], *names], verbosity=2)
