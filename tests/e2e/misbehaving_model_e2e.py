"""`velmora-cli chat --jsonl` against a model server that misbehaves: what the person reads,
that nothing reaches another server, that `cancel` ends a turn, and that the session goes on.

usage: misbehaving_model_e2e.py VELMORA_CLI FAKE_MODEL_SERVER [unittest names...]
"""

import http.server
import sys
import threading
import unittest

from chat_session import ChatSession, FakeModelServer

CLI = SERVER = None

LIST_PLAN = {"match": "show me the last 5 emails", "repeat": True,
             "content": {"summaryForUser": "Here are your 5 latest emails.",
                         "steps": [{"type": "search_emails", "stepId": "s1", "query": {"limit": 5}}]}}
TRASH_PLAN = {"match": "trash the 3 newest", "content": {
    "summaryForUser": "I'll move them to Trash.",
    "steps": [{"type": "trash_emails", "stepId": "s1",
               "target": {"kind": "query", "query": {"limit": 3}}}]}}


class OtherOrigin:
    """A server no request may reach: it records whatever arrives."""

    def __init__(self):
        self.requests = []
        recorded = self.requests

        class Handler(http.server.BaseHTTPRequestHandler):
            def record(self):
                length = int(self.headers.get("Content-Length", 0))
                recorded.append((self.command, self.path, self.rfile.read(length)))
                self.send_response(200)
                self.end_headers()

            do_GET = do_POST = record

            def log_message(self, *args):
                pass

        self._server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.url = "http://127.0.0.1:%d" % self._server.server_address[1]
        self._thread = threading.Thread(target=self._server.serve_forever, daemon=True)
        self._thread.start()

    def close(self):
        self._server.shutdown()
        self._server.server_close()


class MisbehavingServerTest(unittest.TestCase):
    def start(self, chat_replies, model_list=None):
        script = {"models": ["gpt-oss:20b"], "chat": [*chat_replies, LIST_PLAN]}
        if model_list is not None:
            script["modelList"] = model_list
        self.server = FakeModelServer(SERVER, script)
        self.chat = ChatSession(CLI, self.server.url)

    def tearDown(self):
        self.chat.finish()
        self.server.close()

    def failure_of(self, text):
        """Sends the request and returns the assistant item it ends with."""
        self.chat.turn(text)
        item = self.chat.added("assistant")
        self.chat.idle()
        return item

    def session_goes_on(self):
        self.chat.turn("show me the last 5 emails")
        self.assertEqual(len(self.chat.added("emails")["emails"]), 5)
        self.chat.idle()

    def test_a_redirect_to_another_server_is_not_followed(self):
        other = OtherOrigin()
        try:
            self.start([{"match": "first %d" % status, "status": status, "body": "",
                         "headers": {"Location": other.url + "/api/chat"}} for status in (307, 302)])
            for status in (307, 302):
                failure = self.failure_of("summarize the first %d emails" % status)
                self.assertEqual(failure["text"],
                                 "Your AI server sent the request on to another server, so I did nothing.")
                self.assertIn("redirected the request to " + other.url, failure["details"][0])
            self.assertEqual(other.requests, [])
            self.session_goes_on()
        finally:
            other.close()

    def test_each_failure_says_what_failed(self):
        self.start([
            {"match": "storm", "status": 500, "body": "overloaded", "repeat": True},
            {"match": "reset", "content": "x" * 2000, "closeMidReply": True, "repeat": True},
            {"match": "huge", "body": "x" * (20 * 1024 * 1024)},
        ])
        cases = [("a 500 storm", "Your AI server answered with an error, so I did nothing."),
                 ("a reset mid-body",
                  "Your AI server stopped in the middle of its answer, so I did nothing."),
                 ("a huge reply", "Your AI server sent an answer too large to read, so I did nothing.")]
        for text, sentence in cases:
            failure = self.failure_of(text)
            self.assertEqual(failure["tone"], "error", text)
            self.assertEqual(failure["text"], sentence, text)
            self.assertTrue(failure["details"], text)
        self.session_goes_on()

    def test_a_reply_that_drips_still_arrives(self):
        self.start([{**LIST_PLAN, "match": "drip", "dripMs": 5}])
        self.chat.turn("drip the last 5 emails")
        self.assertEqual(len(self.chat.added("emails")["emails"]), 5)
        self.chat.idle()

    def test_an_html_model_list_is_reported_as_unreadable(self):
        self.start([], model_list={"body": "<html><body>Welcome to nginx!</body></html>"})
        # The check may end before the first snapshot is made, which then carries its result.
        def connection(event):
            if event["event"] == "snapshot":
                return event["controller"]["connection"]
            return event if event["event"] == "connection" else {"state": "checking"}

        event = self.chat.wait_for(lambda e: connection(e)["state"] != "checking",
                                   "the connection check")
        self.assertEqual(connection(event)["state"], "error")
        self.assertEqual(connection(event)["detail"],
                         "The server answered, but not with a list of models it could read.")

    def test_cancel_ends_a_stalled_turn_and_nothing_changes(self):
        self.start([{**TRASH_PLAN, "match": "stall", "stallMidReply": True}, TRASH_PLAN])
        chat = self.chat
        chat.turn("stall, then trash the 3 newest")
        chat.wait_for(lambda e: e["event"] == "busy" and e["busy"], "the turn to start")
        chat.command("cancel")
        self.assertTrue(chat.result_of("cancel")["ok"])
        self.assertEqual(chat.added("assistant")["text"], "Stopped. Nothing was changed.")
        chat.idle()
        chat.command("cancel")
        self.assertFalse(chat.result_of("cancel")["ok"])  # nothing runs any more

        chat.turn("trash the 3 newest")
        card = chat.added("confirmation")
        chat.command("cancel")
        self.assertEqual(chat.changed(card["id"])["status"], "declined")
        chat.wait_for(lambda e: e["event"] == "item" and e["item"]["kind"] == "assistant"
                      and e["item"]["text"] == "Stopped. Nothing was changed.", "the note")
        chat.idle()
        self.session_goes_on()


class AnswersTest(unittest.TestCase):
    def setUp(self):
        self.server = FakeModelServer(SERVER, {"models": ["gpt-oss:20b"],
                                               "chat": [LIST_PLAN, TRASH_PLAN]})
        self.chat = ChatSession(CLI, self.server.url)

    def tearDown(self):
        self.chat.finish()
        self.server.close()

    def test_bad_commands_get_a_precise_answer(self):
        chat = self.chat
        chat.write_bytes(b'{"op": "send", "text": "caf\xe9"}')
        self.assertEqual(chat.wait_for(lambda e: e["event"] == "error", "an error")["error"],
                         "the line is not valid UTF-8")
        for op, members, error in [
                ("preview", {"emailId": "no-such-email"},
                 'no email with id "no-such-email" is shown in the conversation'),
                ("add_file", {"path": ""}, "no file was named; give the path of a document"),
                ("answer_confirmation", {"itemId": 18446744073709551615, "approved": True},
                 "itemId is out of range")]:
            chat.command(op, **members)
            result = chat.result_of(op)
            self.assertFalse(result["ok"], op)
            self.assertEqual(result["error"], error, op)

    def test_a_card_waiting_at_the_end_of_input_is_declined_in_the_stream(self):
        chat = self.chat
        chat.turn("trash the 3 newest")
        card = chat.added("confirmation")
        self.assertEqual(chat.finish(), 0)
        statuses = [e["item"]["status"] for e in chat.seen if e["event"] == "item"
                    and e["item"]["id"] == card["id"]]
        self.assertEqual(statuses[-1], "declined")


if __name__ == "__main__":
    CLI, SERVER = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
