"""An Outlook-style account for end-to-end tests: the Dovecot harness with --oauth (a fake
identity server in Microsoft's shape, Dovecot and the SMTP sinks checking its tokens, a relay in
front of IMAP that can cut), signed in with the program's own `velmora-cli outlook connect`: the
test plays the person's browser, following the printed authorization address to the identity
server's page and its redirect to the program's loopback listener. Run inside
tests/host/with-keyring, so the sign-in lands in a throwaway Secret Service.
"""

import json
import os
import subprocess
import tempfile
import urllib.request

from dovecot import DovecotHarness

CONNECT_TIMEOUT_SECONDS = 60


class OutlookHarness(DovecotHarness):
    sink = "SMTP_STARTTLS_RECEIVED"  # Outlook's submission port takes STARTTLS

    def __init__(self, binary, numbered=0):
        super().__init__(binary, ["--oauth"] + (["--numbered", str(numbered)] if numbered else []))
        settings = self.settings
        self.address = settings["IDENTITY_ADDRESS"]
        self.authority = settings["IDENTITY_AUTHORITY"]
        self.identity = self.authority.rsplit("/", 1)[0]
        # No link handler at all in the account's programs, so no browser of this machine opens.
        self._nowhere = tempfile.mkdtemp(prefix="velmora-no-handlers-")
        # What points Velmora at it: the sign-in, IMAP through the relay, SMTP with STARTTLS.
        self.env = {**os.environ, "XDG_DATA_DIRS": self._nowhere, "XDG_CONFIG_DIRS": self._nowhere,
            "VELMORA_MICROSOFT_CLIENT_ID": settings["IDENTITY_CLIENT_ID"],
            "VELMORA_MICROSOFT_AUTHORITY": self.authority,
            "VELMORA_OUTLOOK_IMAP_HOST": "127.0.0.1",
            "VELMORA_OUTLOOK_IMAP_PORT": settings["IMAP_RELAY_PORT"],
            "VELMORA_OUTLOOK_SMTP_HOST": "127.0.0.1",
            "VELMORA_OUTLOOK_SMTP_PORT": settings["SMTP_STARTTLS_PORT"],
            "VELMORA_OUTLOOK_CERTIFICATE": settings["IMAP_CERTIFICATE"],
        }

    def close(self):
        super().close()
        os.rmdir(self._nowhere)

    def identity_state(self):
        """{"refreshCount", "introspectionCount"} of the identity server."""
        return self._identity("GET", "state")

    def tokens(self):
        """Every access and refresh token the identity server gave out and still knows."""
        found = self._identity("GET", "tokens")
        return found["accessTokens"] + found["refreshTokens"]

    def expire_tokens(self):
        self._identity("POST", "expire", {})

    def revoke_grant(self):
        """As when the person withdraws Velmora's access: every token is refused."""
        self._identity("POST", "revoke", {})

    def refuse_mail_access(self, refused=True):
        """The mailbox refuses even fresh tokens (IMAP switched off for it)."""
        self._identity("POST", "mail-access", {"refused": refused})

    def end_sessions(self):
        self.command("end-sessions")

    def cut_after(self, writes):
        """The open IMAP connection is dropped after that many more commands."""
        self.command("cut %d" % writes)

    def _identity(self, method, route, members=None):
        data = None if members is None else json.dumps(members).encode()
        request = urllib.request.Request(self.identity + "/fake/" + route, data=data, method=method)
        with urllib.request.urlopen(request, timeout=10) as reply:
            return json.load(reply)


def connect_outlook(cli, harness):
    """Signs in with `velmora-cli outlook connect`; returns what it printed."""
    process = subprocess.Popen([cli, "outlook", "connect"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True, env=harness.env)
    shown = ""
    for line in process.stdout:
        shown += line
        if line.startswith(harness.authority + "/oauth2/v2.0/authorize?"):
            # The identity server redirects to the listener; urllib follows as a browser would.
            with urllib.request.urlopen(line.strip(), timeout=CONNECT_TIMEOUT_SECONDS) as landing:
                landing.read()
            break
    output, errors = process.communicate(timeout=CONNECT_TIMEOUT_SECONDS)
    if process.returncode != 0 or "Connected to Outlook as " not in output:
        raise RuntimeError("outlook connect failed: " + shown + output + errors)
    return shown + output
