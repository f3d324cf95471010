"""Runs `velmora-cli chat --jsonl` against `fake-model-server` and reads its JSON events."""

import json
import os
import queue
import subprocess
import tempfile
import threading
import time
import urllib.request

EVENT_TIMEOUT_SECONDS = 60


class FakeModelServer:
    def __init__(self, binary, script):
        self._script = tempfile.NamedTemporaryFile("w", suffix=".json", delete=False)
        json.dump(script, self._script)
        self._script.close()
        self._process = subprocess.Popen(
            [binary, "--script", self._script.name], stdout=subprocess.PIPE, text=True)
        self.url = self._process.stdout.readline().strip()
        if not self.url.startswith("http://"):
            raise RuntimeError("fake-model-server did not start")

    def served(self):
        """What each chat request went through; a script with a "realistic" member only."""
        with urllib.request.urlopen(self.url + "/fake/served", timeout=10) as reply:
            return json.load(reply)

    def close(self):
        self._process.terminate()
        self._process.wait(timeout=10)
        self._process.stdout.close()
        os.unlink(self._script.name)


class ChatSession:
    """One chat process; events are read on a thread and waited for by predicate."""

    def __init__(self, cli, url, extra_args=(), env=None):
        self._process = subprocess.Popen(
            [cli, "chat", "--jsonl", "--ollama-url", url, "--time-zone", "UTC", *extra_args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, encoding="utf-8", env=env)
        self._events = queue.Queue()
        self.seen = []
        self._taken = set()
        self._mark = 0
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self._process.stdout:
            self._events.put(json.loads(line))
        self._events.put(None)

    @property
    def pid(self):
        return self._process.pid

    def write_line(self, text):
        self._process.stdin.write(text + "\n")
        self._process.stdin.flush()

    def write_bytes(self, data):
        """A line as raw bytes, for input that is not valid UTF-8."""
        self._process.stdin.flush()
        self._process.stdin.buffer.write(data + b"\n")
        self._process.stdin.buffer.flush()

    def command(self, op, **members):
        self.write_line(json.dumps({"op": op, **members}))

    def wait_for(self, predicate, what):
        """The first event since the current turn began that matches and was not taken yet."""
        for index in range(self._mark, len(self.seen)):
            if index not in self._taken and predicate(self.seen[index]):
                self._taken.add(index)
                return self.seen[index]
        deadline = time.monotonic() + EVENT_TIMEOUT_SECONDS
        while True:
            remaining = deadline - time.monotonic()
            if remaining <= 0:
                raise AssertionError("timed out waiting for " + what)
            try:
                event = self._events.get(timeout=remaining)
            except queue.Empty:
                continue
            if event is None:
                raise AssertionError("the chat ended while waiting for " + what)
            assert event.get("v") == 2, event
            self.seen.append(event)
            if predicate(event):
                self._taken.add(len(self.seen) - 1)
                return event

    def result_of(self, op):
        return self.wait_for(lambda e: e["event"] == "result" and e["op"] == op, op + " result")

    def added(self, kind):
        return self.wait_for(
            lambda e: e["event"] == "item" and e["change"] == "added" and e["item"]["kind"] == kind,
            "a new " + kind + " item")["item"]

    def changed(self, item_id):
        return self.wait_for(
            lambda e: e["event"] == "item" and e["change"] == "changed" and e["item"]["id"] == item_id,
            "a change of item %d" % item_id)["item"]

    def idle(self):
        self.wait_for(lambda e: e["event"] == "busy" and not e["busy"], "the turn to end")

    def items_since(self, start, kind):
        return [e["item"] for e in self.seen[start:]
                if e["event"] == "item" and e["change"] == "added" and e["item"]["kind"] == kind]

    def turn(self, text, op="send"):
        """Sends a request (or an undo) and returns the index in `seen` where its events start."""
        start = self._mark = len(self.seen)
        if op == "send":
            self.command(op, text=text)
        else:
            self.command(op)
        return start

    def finish(self):
        """Ends the input, waits for the exit and keeps every event left in `seen`."""
        if self._process.stdin.closed:
            return self._process.returncode
        self._process.stdin.close()
        code = self._process.wait(timeout=EVENT_TIMEOUT_SECONDS)
        self._reader.join(timeout=10)
        self._process.stdout.close()
        while not self._events.empty():
            event = self._events.get()
            if event is not None:
                self.seen.append(event)
        return code

    def resident_kilobytes(self):
        with open("/proc/%d/status" % self._process.pid) as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return None
