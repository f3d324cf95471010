"""End-to-end tests of `velmora-cli chat --jsonl` against a scripted fake model server.

usage: chat_e2e.py VELMORA_CLI FAKE_MODEL_SERVER [unittest names...]
"""

import os
import sys
import tempfile
import unittest

from chat_session import ChatSession, FakeModelServer

CLI = SERVER = None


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

    def setUp(self):
        self.server = FakeModelServer(SERVER, self.script)
        self.chat = ChatSession(CLI, self.cli_url or self.server.url)

    def tearDown(self):
        self.chat.finish()
        self.server.close()

    def ids(self, emails_item):
        return [email["id"] for email in emails_item["emails"]]

    def answer(self, item_id, op="answer_confirmation", **members):
        self.chat.command(op, itemId=item_id, **members)
        return self.chat.result_of(op)


class ConversationTest(ChatTest):
    script = CONVERSATION

    def test_a_conversation_changes_the_mailbox_only_after_approval(self):
        chat = self.chat
        chat.turn("show me the last 5 emails")
        first = self.ids(chat.added("emails"))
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
        with tempfile.TemporaryDirectory() as folder:
            prices = os.path.join(folder, "prices.txt")
            with open(prices, "w") as file:
                file.write("Standard crate: 40 EUR. Express delivery: 15 EUR.\n")
            chat.command("add_file", path=prices)
            self.assertEqual(chat.result_of("add_file")["data"]["documents"], ["prices.txt"])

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
        self.assertEqual(self.ids(chat.added("emails")), first)
        chat.idle()
        completed = [e["item"]["report"] for e in chat.seen
                     if e["event"] == "item" and e["item"]["kind"] == "result"
                     and e["item"]["report"]["status"] == "completed"]
        self.assertEqual([r["stepType"] for r in completed], ["trash_emails"])


class BadInputTest(ChatTest):
    script = {"models": ["gpt-oss:20b"], "chat": [
        {"match": "garbage please", "content": "this is not a plan at all", "repeat": True},
        plan("show me the last 5 emails", "Here are your 5 latest emails.", search(5)),
    ]}

    def test_bad_commands_get_an_answer_and_the_session_goes_on(self):
        chat = self.chat
        malformed = ["not json", "[1, 2]", '{"op": 7}', '{"op": "fly"}']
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
        self.chat = ChatSession(CLI, self.server.url)
        self.chat.turn("move the 3 newest emails to trash")
        self.chat.added("confirmation")
        self.assertEqual(self.chat.finish(), 0)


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
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
