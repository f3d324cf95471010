"""Stopping a request: Ctrl-C and /cancel in `velmora-cli chat` at a real terminal (a pty),
and a stop signal to `velmora-cli chat --jsonl` while a card waits.

usage: stopping_e2e.py VELMORA_CLI FAKE_MODEL_SERVER [unittest arguments]"""

import json
import os
import pty
import select
import signal
import sys
import tempfile
import time
import unittest

from chat_session import ChatSession, FakeModelServer

CLI = SERVER = None
WAIT_SECONDS = 30

TRASH_THREE = {"match": "trash", "content": {"summaryForUser": "I'll move them to Trash.", "steps": [
    {"type": "trash_emails", "stepId": "s1", "target": {"kind": "query", "query": {"limit": 3}}}]}}
# A model that takes a minute to plan: the stop must not wait for it.
SLOW_PLAN = {"match": "slow", "delayMs": 60000, "content": {"summaryForUser": "late", "steps": []}}


class Terminal:
    """velmora-cli chat on a pseudo-terminal, read and typed at as a person would."""

    def __init__(self, url):
        self.home = tempfile.TemporaryDirectory()
        env = {**os.environ, "XDG_CONFIG_HOME": self.home.name + "/config",
               "XDG_DATA_HOME": self.home.name + "/data", "TERM": "dumb"}
        self.pid, self.fd = pty.fork()
        if self.pid == 0:
            os.execve(CLI, [CLI, "chat", "--ollama-url", url, "--time-zone", "UTC"], env)
        self.screen = ""

    def type(self, text):
        os.write(self.fd, text.encode())

    def wait_for(self, text, seconds=WAIT_SECONDS):
        """Reads until `text` has appeared after what earlier waits consumed."""
        deadline = time.monotonic() + seconds
        while text not in self.screen:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError(f"timed out waiting for {text!r}; the screen shows:\n{self.screen}")
            ready, _, _ = select.select([self.fd], [], [], remaining)
            if ready:
                try:
                    self.screen += os.read(self.fd, 65536).decode("utf-8", "replace")
                except OSError:
                    raise AssertionError(f"the program ended before {text!r}:\n{self.screen}")
        shown, self.screen = self.screen.split(text, 1)
        return shown

    def close(self):
        try:
            os.kill(self.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        os.waitpid(self.pid, 0)
        os.close(self.fd)
        self.home.cleanup()


class TerminalTest(unittest.TestCase):
    def setUp(self):
        self.server = FakeModelServer(SERVER, {"models": ["gpt-oss:20b"], "chat": [
            {**TRASH_THREE, "repeat": True}, {**SLOW_PLAN, "repeat": True}]})
        self.terminal = Terminal(self.server.url)
        self.terminal.wait_for("> ")

    def tearDown(self):
        self.terminal.close()
        self.server.close()

    def test_ctrl_c_at_a_card_stops_the_turn(self):
        self.terminal.type("trash the 3 newest\n")
        self.terminal.wait_for("I'll move them to Trash.")
        self.terminal.wait_for("[y/n] ")  # the card asks
        self.terminal.type("\x03")
        self.terminal.wait_for("Stopped. Nothing was changed.")
        self.terminal.wait_for("> ")
        # The session goes on.
        self.terminal.type("trash the 3 newest\n")
        self.terminal.wait_for("I'll move them to Trash.")

    def test_a_stop_while_the_model_plans_ends_the_turn_at_once(self):
        for stop in ("/cancel\n", "\x03"):
            started = time.monotonic()
            self.terminal.type("slow request\n")
            time.sleep(0.5)
            self.terminal.type(stop)
            shown = self.terminal.wait_for("Stopped. Nothing was changed.")
            self.assertLess(time.monotonic() - started, 20, stop)
            self.assertNotIn("no request is running", shown, stop)
            self.assertNotIn("Something went wrong", shown, stop)
            self.terminal.wait_for("> ")


class JsonlSignalTest(unittest.TestCase):
    def test_a_stop_signal_declines_the_waiting_card_in_the_stream(self):
        for stop in (signal.SIGINT, signal.SIGTERM):
            server = FakeModelServer(SERVER, {"models": ["gpt-oss:20b"], "chat": [TRASH_THREE]})
            home = tempfile.TemporaryDirectory()
            env = {**os.environ, "XDG_CONFIG_HOME": home.name + "/config",
                   "XDG_DATA_HOME": home.name + "/data"}
            chat = ChatSession(CLI, server.url, env=env)
            try:
                chat.turn("trash the 3 newest")
                card = chat.added("confirmation")
                os.kill(chat.pid, stop)
                self.assertEqual(chat.changed(card["id"])["status"], "declined", stop)
                self.assertEqual(chat.finish(), 128 + stop, stop)
                last = [e for e in chat.seen if e["event"] == "item" and e["item"]["id"] == card["id"]][-1]
                self.assertEqual(last["item"]["status"], "declined", stop)
            finally:
                chat.finish()
                server.close()
                home.cleanup()


if __name__ == "__main__":
    CLI, SERVER = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]])
