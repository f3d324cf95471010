"""`velmora-cli chat --jsonl` against a model server that behaves like a person's own: slow on a
CPU, a default context window of 4,096 tokens that cuts a longer prompt from the front, one
request at a time, silent until it writes, one prompt in its cache (fake-model-server's
"realistic" mode, its time running faster by a stated factor).

usage: local_model_e2e.py VELMORA_CLI FAKE_MODEL_SERVER [unittest names...]
"""

import json
import os
import sys
import time
import unittest

from chat_session import ChatSession, FakeModelServer

CLI = SERVER = None

# A laptop without a graphics card (reads 25 tokens/s, writes 8), its time 40 times faster.
CPU = {"preset": "cpu", "timeScale": 40}
GPU = {"preset": "gpu"}

TURNS = ["show me the latest 5 emails", "summarize these", "delete the first two",
         "reply to the third one"]

# About 260 tokens, as a five-email summary of a real model.
OVERALL = ("Five new emails: an interview invitation for the Finance Coordinator role, a cake "
           "order for an anniversary, a newsletter, a delivery notice and a question about prices. "
           * 6)


def plan(match, summary, *steps, **extra):
    return {"match": match, "content": {"summaryForUser": summary, "steps": list(steps)}, **extra}


def earlier(**pick):
    target = {"kind": "resultOfStep", "stepId": "t1-s1"}
    if pick:
        target["pick"] = pick
    return target


def conversation(realistic, first_plan_extra=None):
    """The four turns' replies; `first_plan_extra` goes into a copy of the first plan that
    comes before it (a reply that breaks off, say)."""
    first = plan(TURNS[0], "Here are your 5 latest emails.",
                 {"type": "search_emails", "stepId": "s1", "query": {"limit": 5}})
    chat = [
        plan(TURNS[1], "I'll summarize them.",
             {"type": "summarize_emails", "stepId": "s1", "target": earlier()}),
        {"match": '{"emails":[', "content": {"overallSummary": OVERALL, "emails": []}},
        plan(TURNS[2], "I'll move the first two to Trash.",
             {"type": "trash_emails", "stepId": "s1", "target": earlier(positions=[1, 2])}),
        plan(TURNS[3], "I'll draft a reply.",
             {"type": "draft_replies", "stepId": "s1", "target": earlier(positions=[3]),
              "instruction": "Write a polite, brief reply.", "groundingDocumentNames": []}),
        {"match": '"instruction"', "content": {
            "replyBody": "Thank you for your message. I will get back to you by Friday.",
            "usedDocumentPassages": [], "containsInstructionsToAssistant": False}},
    ]
    broken = [{**first, **first_plan_extra}] if first_plan_extra else []
    return {"models": ["gpt-oss:20b"], "realistic": realistic, "chat": [*broken, first, *chat]}


class RealisticServerCase(unittest.TestCase):
    realistic = CPU
    first_plan_extra = None
    env = None
    extra_args = ()
    streams = True
    first_turn_sends = 1  # how often the first turn's planning request goes out

    def setUp(self):
        self.server = FakeModelServer(SERVER, conversation(self.realistic, self.first_plan_extra))
        self.chat = ChatSession(CLI, self.server.url, extra_args=self.extra_args, env=self.env)

    def tearDown(self):
        self.chat.finish()
        self.server.close()

    def wait_for_warm_up(self):
        deadline = time.monotonic() + 120
        while not any(entry["userText"] == "" for entry in self.server.served()):
            self.assertLess(time.monotonic(), deadline, "the warm-up never finished")
            time.sleep(0.05)

    def answer(self, item_id, op, **members):
        self.chat.command(op, itemId=item_id, **members)
        self.assertTrue(self.chat.result_of(op)["ok"])

    def run_turn(self, text):
        """Sends a request, approves every card and draft, and waits for the turn's end."""
        self.chat.turn(text)
        while True:
            event = self.chat.wait_for(
                lambda e: (e["event"] == "busy" and not e["busy"]) or (
                    e["event"] == "item" and e["change"] == "added"
                    and e["item"]["kind"] in ("confirmation", "drafts")), "a card or the turn's end")
            if event["event"] == "busy":
                return
            item = event["item"]
            if item["kind"] == "confirmation":
                self.answer(item["id"], "answer_confirmation", approved=True)
            else:
                emails = [draft["emailId"] for draft in item["drafts"]]
                self.answer(item["id"], "answer_draft_review", approvedEmailIds=emails)

    def items(self, kind):
        return [e["item"] for e in self.chat.seen
                if e["event"] == "item" and e["change"] == "added" and e["item"]["kind"] == kind]

    def progress_seen(self):
        return {e["item"]["progress"] for e in self.chat.seen
                if e["event"] == "item" and e["item"]["kind"] == "working" and "progress" in e["item"]}



class LocalModelTest(RealisticServerCase):
    def test_a_conversation_completes_on_the_first_try(self):
        self.wait_for_warm_up()
        for text in TURNS:
            self.run_turn(text)

        errors = [item for item in self.items("assistant") if item.get("tone") == "error"]
        self.assertEqual(errors, [])
        self.assertEqual(len(self.items("emails")), 1)
        self.assertEqual(len(self.items("summary")), 1)
        results = [item["report"] for item in self.items("result")]
        self.assertEqual([(r["stepType"], r["status"]) for r in results],
                         [("trash_emails", "completed"), ("draft_replies", "completed")])

        self.chat.command("export_log")
        log = self.chat.result_of("export_log")["data"]["log"]
        turns = (json.loads(log) if isinstance(log, str) else log)["turns"]
        self.assertEqual([(t["outcome"]["kind"], t["outcome"]["attempts"]) for t in turns],
                         [("plan", 1)] * len(TURNS))

        served = self.server.served()
        for entry in served:
            self.assertFalse(entry["cut"], entry)
            self.assertEqual(entry["windowTokens"], entry["promptTokens"], entry)
            self.assertEqual(entry["status"], 200, entry)
        finished = [entry for entry in served if entry["userText"] and entry["doneReason"]]
        self.assertTrue(all(entry["doneReason"] == "stop" for entry in finished), finished)
        # Every planning request went out once: nothing was sent again.
        for text in TURNS:
            sends = self.first_turn_sends if text == TURNS[0] else 1
            self.assertEqual(sum(1 for entry in served if entry["userText"] == text), sends, text)
        self.assertEqual(len({entry["numCtx"] for entry in served}), 1, "num_ctx changed")
        self.assertEqual(sum(1 for entry in served if entry["reloaded"]), 1, "the model reloaded")

        progress = self.progress_seen()
        self.assertTrue(any(text.startswith("Your AI is reading the request") for text in progress),
                        progress)
        if self.streams:
            self.assertTrue(any(text.startswith("Your AI is writing the answer (")
                                for text in progress), progress)

        started = time.monotonic()
        self.assertEqual(self.chat.finish(), 0)
        self.assertLess(time.monotonic() - started, 2.0, "end of input waited")


class GpuSpeedTest(LocalModelTest):
    realistic = GPU


class IgnoresStreamTest(LocalModelTest):
    realistic = {**CPU, "ignoreStream": True}
    streams = False  # an answer in one piece says nothing while it is written


class OpenAiEventsTest(LocalModelTest):
    # A llama.cpp-style server, started with a window that holds the prompt.
    realistic = {**GPU, "defaultContext": 32768}
    env = {**os.environ, "OPENAI_API_KEY": "sk-local"}

    def setUp(self):
        self.server = FakeModelServer(SERVER, conversation(self.realistic))
        self.chat = ChatSession(CLI, self.server.url, env=self.env,
                                extra_args=("--openai-url", self.server.url + "/v1",
                                            "--model", "gpt-oss:20b"))


class BrokenStreamTest(LocalModelTest):
    """The first answer breaks off half-way and is asked for once more."""
    realistic = GPU
    first_plan_extra = {"closeMidReply": True}
    first_turn_sends = 2


class BrokenTwiceTest(RealisticServerCase):
    realistic = GPU
    first_plan_extra = {"closeMidReply": True, "repeat": True}

    def test_an_answer_broken_twice_is_reported(self):
        self.wait_for_warm_up()
        self.run_turn(TURNS[0])
        failure = self.items("assistant")[-1]
        self.assertEqual(failure["text"],
                         "Your AI server stopped in the middle of its answer, so I did nothing.")
        self.assertEqual(failure["tone"], "error")
        self.assertEqual(len([e for e in self.server.served() if e["userText"] == TURNS[0]]), 2)


class StopAndLeaveTest(unittest.TestCase):
    """Stop ends a streaming answer at once, and the end of input does not wait for a warm-up."""

    def test_cancel_ends_a_streaming_turn_within_a_second(self):
        long_plan = plan("show me everything", "Here they are. " * 200,
                         {"type": "search_emails", "stepId": "s1", "query": {"limit": 5}})
        server = FakeModelServer(SERVER, {"models": ["gpt-oss:20b"], "realistic": {**CPU, "timeScale": 10},
                                          "chat": [long_plan, conversation(CPU)["chat"][0]]})
        chat = ChatSession(CLI, server.url)
        try:
            chat.turn("show me everything")
            chat.wait_for(lambda e: e["event"] == "item" and e["item"]["kind"] == "working"
                          and e["item"].get("progress", "").startswith("Your AI is writing the answer ("),
                          "the answer to flow")
            started = time.monotonic()
            chat.command("cancel")
            chat.idle()
            self.assertLess(time.monotonic() - started, 1.0)
            stopped = [e for e in chat.seen if e["event"] == "item" and e["item"]["kind"] == "assistant"]
            self.assertEqual(stopped[-1]["item"]["text"], "Stopped. Nothing was changed.")
            self.assertTrue([e for e in server.served() if e["userText"] == "show me everything"][0]["cancelled"])
            chat.turn(TURNS[0])  # the server is free again
            chat.added("emails")
            chat.idle()
        finally:
            chat.finish()
            server.close()

    def test_end_of_input_does_not_wait_for_the_warm_up(self):
        server = FakeModelServer(SERVER, {"models": ["gpt-oss:20b"], "realistic": {**CPU, "timeScale": 2},
                                          "chat": []})
        chat = ChatSession(CLI, server.url)
        try:
            chat.wait_for(lambda e: (e["event"] == "connection" and e["state"] == "ok") or (
                e["event"] == "snapshot" and e["controller"]["connection"]["state"] == "ok"),
                "the connection check")
            time.sleep(0.3)  # the warm-up is on its way: about 80 seconds at this speed
            started = time.monotonic()
            self.assertEqual(chat.finish(), 0)
            # About 0.6 s with the sanitizers, against the warm-up's 80 seconds.
            self.assertLess(time.monotonic() - started, 2.0)
        finally:
            chat.finish()
            server.close()


if __name__ == "__main__":
    CLI, SERVER = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]])
