"""The standalone fake Google server for end-to-end tests, and a Gmail sign-in through it.

The sign-in is the program's own (`velmora-cli gmail connect`): the test plays the person's
browser, following the printed authorization address to the fake's page and its redirect to the
program's loopback listener. Run inside tests/host/with-keyring, so the sign-in is stored in a
throwaway Secret Service.
"""

import json
import os
import subprocess
import tempfile
import urllib.request

from printed_settings import read_settings

START_TIMEOUT_SECONDS = 30


class FakeGoogleServer:
    def __init__(self, binary, seed="demo"):
        self._process = subprocess.Popen([binary, "--seed", seed], stdout=subprocess.PIPE, text=True)
        self.url = self._process.stdout.readline().strip()
        if not self.url.startswith("http://"):
            raise RuntimeError("fake-google-server did not start")
        # Then the settings that point Velmora at it, one NAME=value a line.
        self.env = read_settings(self._process.stdout, "VELMORA_GOOGLE_REVOKE_BASE_URL",
                                 "fake-google-server")

    def state(self):
        """The mailbox as the server holds it: messages with labels, drafts, sent drafts, revokes."""
        with urllib.request.urlopen(self.url + "/fake/state", timeout=10) as reply:
            return json.load(reply)

    def add_faults(self, path_part, faults, count):
        """The next `count` requests whose path contains path_part get these answers instead."""
        self._control("faults", {"pathPart": path_part, "faults": faults, "count": count})

    def refuse_tokens_after(self, requests):
        """The access tokens given out so far are refused after the next `requests` Gmail requests."""
        self._control("tokens", {"refuseAfter": requests})

    def remove_access(self):
        """As when the person removes the program's access at Google: every token is refused."""
        self._control("remove-access", {})

    def _control(self, route, members):
        body = json.dumps(members).encode()
        with urllib.request.urlopen(self.url + "/fake/" + route, data=body, timeout=10) as reply:
            reply.read()

    def close(self):
        self._process.terminate()
        self._process.wait(timeout=10)
        self._process.stdout.close()


def connect_gmail(cli, google):
    """Signs in with `velmora-cli gmail connect` and returns the environment that uses the fake."""
    # No browser of this machine may open: the session knows no link handler at all.
    nowhere = tempfile.mkdtemp(prefix="velmora-no-handlers-")
    env = {**os.environ, **google.env, "XDG_DATA_DIRS": nowhere, "XDG_CONFIG_DIRS": nowhere}
    process = subprocess.Popen([cli, "gmail", "connect"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=env)
    for line in process.stdout:
        if line.startswith(google.url + "/o/oauth2/v2/auth?"):
            # Google's page redirects to the listener; urllib follows it as a browser would.
            with urllib.request.urlopen(line.strip(), timeout=START_TIMEOUT_SECONDS) as landing:
                landing.read()
            break
    output, errors = process.communicate(timeout=START_TIMEOUT_SECONDS)
    os.rmdir(nowhere)
    if process.returncode != 0 or "Connected to Gmail as " not in output:
        raise RuntimeError("gmail connect failed: " + output + errors)
    return env
