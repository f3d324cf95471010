"""The Dovecot harness (tests/fakes' dovecot-harness) for end-to-end tests, an IMAP account on it
connected with the program's own `velmora-cli imap connect`, and the mailbox read back through
the server with imaplib. Run inside tests/host/with-keyring, so the password lands in a
throwaway Secret Service.
"""

import email
import email.policy
import imaplib
import json
import os
import pathlib
import re
import ssl
import subprocess

from printed_settings import read_settings

ACCOUNT_ADDRESS = "alex.morgan@example.com"  # the demo mailbox's owner
CONNECT_TIMEOUT_SECONDS = 60


def flags_of(fetched):
    """A FETCH answer's flags, sorted, without the session-bound \\Recent."""
    return sorted(f.decode() for f in imaplib.ParseFlags(fetched[0]) if f != rb"\Recent")


class DovecotHarness:
    def __init__(self, binary, options=()):
        # Its input is a pipe held by this process, so the harness ends with the test however
        # the test ends.
        self._process = subprocess.Popen([binary, *options], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, text=True)
        self.settings = read_settings(self._process.stdout, "IMAP_PASSWORD", "dovecot-harness")
        self.port = int(self.settings["IMAP_PORT"])
        self.smtp_port = int(self.settings["SMTP_PORT"])
        self.certificate = self.settings["IMAP_CERTIFICATE"]

    def client(self):
        context = ssl.create_default_context(cafile=self.certificate)
        client = imaplib.IMAP4_SSL("127.0.0.1", self.port, ssl_context=context)
        client.login(self.settings["IMAP_USER"], self.settings["IMAP_PASSWORD"])
        return client

    def state(self):
        """Every message on the server by its Message-ID: its folder, flags (without \\Recent)
        and subject."""
        client = self.client()
        try:
            found = {}
            _, listed = client.list()
            for line in listed:
                folder = re.match(rb'\(.*?\) "[^"]*" (.*)$', line).group(1).decode().strip('"')
                _, count = client.select('"%s"' % folder, readonly=True)
                if int(count[0]) == 0:
                    continue
                _, data = client.fetch("1:*", "(FLAGS BODY.PEEK[HEADER.FIELDS (MESSAGE-ID SUBJECT)])")
                for part in data:
                    if not isinstance(part, tuple):
                        continue
                    flags = flags_of(part)
                    header = email.message_from_bytes(part[1], policy=email.policy.default)
                    found[header["Message-ID"]] = {"folder": folder, "flags": flags,
                                                   "subject": str(header["Subject"])}
            return found
        finally:
            client.logout()

    def messages(self, folder):
        """The whole messages in a folder, oldest first: (flags without \\Recent, message)."""
        client = self.client()
        try:
            _, count = client.select('"%s"' % folder, readonly=True)
            if int(count[0]) == 0:
                return []
            _, data = client.fetch("1:*", "(FLAGS BODY.PEEK[])")
            return [(flags_of(part), email.message_from_bytes(part[1], policy=email.policy.default))
                    for part in data if isinstance(part, tuple)]
        finally:
            client.logout()

    # The sink the account sends through.
    sink = "SMTP_RECEIVED"

    def received(self):
        """What the account's SMTP sink accepted, oldest first: (envelope, message)."""
        directory = pathlib.Path(self.settings[self.sink])
        found = []
        while (directory / f"{len(found) + 1}.json").exists():
            number = len(found) + 1
            envelope = json.loads((directory / f"{number}.json").read_text())
            message = email.message_from_bytes((directory / f"{number}.eml").read_bytes(),
                                               policy=email.policy.default)
            found.append((envelope, message))
        return found

    def command(self, line):
        """One of the harness's commands ("end-sessions", "cut N"), once it is done."""
        self._process.stdin.write(line + "\n")
        self._process.stdin.flush()
        answer = self._process.stdout.readline().strip()
        if answer != "done":
            raise RuntimeError("dovecot-harness answered %r to %r" % (answer, line))

    def close(self):
        self._process.stdin.close()
        self._process.wait(timeout=20)
        self._process.stdout.close()


def connect_imap(cli, dovecot, env=None, password=None):
    """Connects the account with `velmora-cli imap connect`; returns the completed process."""
    env = {**(env or os.environ), "VELMORA_IMAP_PASSWORD": password or dovecot.settings["IMAP_PASSWORD"]}
    return subprocess.run(
        [cli, "imap", "connect", "--address", ACCOUNT_ADDRESS, "--imap-host", "127.0.0.1",
         "--imap-port", str(dovecot.port), "--smtp-host", "127.0.0.1",
         "--smtp-port", str(dovecot.smtp_port),
         "--user", dovecot.settings["IMAP_USER"], "--certificate", dovecot.certificate],
        stdin=subprocess.DEVNULL, capture_output=True, text=True, env=env, timeout=CONNECT_TIMEOUT_SECONDS)
