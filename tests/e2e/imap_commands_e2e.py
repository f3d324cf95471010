"""`velmora-cli imap connect|status|disconnect` against a real Dovecot (tests/fakes'
dovecot-harness), inside tests/host/with-keyring so the password lands in a throwaway Secret
Service: what is refused says why and stores nothing, a password typed at a terminal is not
echoed and leaves the terminal as it was, and only the keyring holds the password.

usage: imap_commands_e2e.py VELMORA_CLI DOVECOT_HARNESS [unittest arguments]
"""

import os
import pathlib
import pty
import select
import subprocess
import sys
import termios
import time
import unittest

from dovecot import ACCOUNT_ADDRESS, DovecotHarness

CLI = sys.argv.pop(1)
HARNESS = sys.argv.pop(1)
TIMEOUT_SECONDS = 60
PREFERENCES = pathlib.Path(os.environ.get("XDG_CONFIG_HOME", pathlib.Path.home() / ".config"),
                           "com.tessaly.desktop", "preferences.json")


def stored_password():
    found = subprocess.run(["secret-tool", "lookup", "service", "com.tessaly.desktop", "account",
                            "imap.password"], capture_output=True, text=True)
    return found.stdout


def preferences():
    return PREFERENCES.read_text() if PREFERENCES.exists() else ""


class ImapCommandsTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.dovecot = DovecotHarness(HARNESS)
        settings = cls.dovecot.settings
        cls.password = settings["IMAP_PASSWORD"]
        cls.servers = ["--address", ACCOUNT_ADDRESS, "--imap-host", "127.0.0.1",
                       "--imap-port", settings["IMAP_PORT"], "--smtp-host", "127.0.0.1",
                       "--smtp-port", settings["SMTP_PORT"], "--user", settings["IMAP_USER"]]
        cls.trusted = cls.servers + ["--certificate", settings["IMAP_CERTIFICATE"]]

    @classmethod
    def tearDownClass(cls):
        cls.dovecot.close()

    def tearDown(self):
        self.cli("disconnect")

    def cli(self, *args, password=None):
        env = {k: v for k, v in os.environ.items() if not k.startswith("VELMORA_IMAP_")}
        if password is not None:
            env["VELMORA_IMAP_PASSWORD"] = password
        return subprocess.run([CLI, "imap", *args], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, env=env, timeout=TIMEOUT_SECONDS)

    def assertNothingStored(self):
        self.assertEqual(self.cli("status").stdout, "No IMAP account is connected.\n")
        self.assertEqual(stored_password(), "")
        self.assertNotIn("tessaly.imap.v1", preferences())

    def test_what_is_refused_says_why_and_stores_nothing(self):
        cases = [
            (self.trusted, "wrong-password", 1,
             "The mail server 127.0.0.1 refused the log-in for velmora; check the user name and "
             "the (app) password.\n"),
            (self.servers, self.password, 1,
             "The mail server 127.0.0.1 showed a certificate that is not trusted (self-signed "
             "certificate), so Velmora did not log in.\n"),
            (self.trusted[2:], self.password, 2, "Give the account's address with --address.\n"),
            (self.trusted + ["--password", self.password], None, 2,
             "The password is never taken from the command line; type it when asked, or set "
             "$VELMORA_IMAP_PASSWORD.\n"),
            (self.trusted, "   ", 1,
             "Enter the password (an app password, where the provider has them).\n"),
        ]
        for args, password, status, sentence in cases:
            with self.subTest(sentence):
                done = self.cli("connect", *args, password=password)
                self.assertEqual((done.returncode, done.stderr), (status, sentence))
                self.assertNothingStored()

    def test_a_typed_password_is_not_echoed_and_only_the_keyring_keeps_it(self):
        leader, follower = pty.openpty()
        before = termios.tcgetattr(follower)
        env = {k: v for k, v in os.environ.items() if not k.startswith("VELMORA_IMAP_")}
        process = subprocess.Popen([CLI, "imap", "connect", *self.trusted], stdin=follower,
                                   stdout=follower, stderr=follower, env=env)
        try:
            shown = self.read_until(leader, b"): ")
            self.assertIn(b"Password for velmora", shown)
            os.write(leader, self.password.encode() + b"\n")
            self.assertEqual(process.wait(timeout=TIMEOUT_SECONDS), 0)
            shown += self.read_until(leader, b"uses this account now.")
        finally:
            if process.poll() is None:
                process.kill()
        after = termios.tcgetattr(follower)
        os.close(follower)
        os.close(leader)
        self.assertNotIn(self.password.encode(), shown)
        self.assertEqual(after, before, "the terminal was left changed")

        status = self.cli("status").stdout
        self.assertEqual(status, "Connected to %s as velmora: IMAP 127.0.0.1:%d (TLS), SMTP "
                                 "127.0.0.1:%d (TLS).\n"
                         % (ACCOUNT_ADDRESS, self.dovecot.port, self.dovecot.smtp_port))
        self.assertEqual(stored_password(), self.password)
        self.assertNotIn(self.password, preferences())

        done = self.cli("disconnect")
        self.assertEqual(done.stdout,
                         "Disconnected %s; Velmora uses the demo mailbox again.\n" % ACCOUNT_ADDRESS)
        self.assertNothingStored()

    @staticmethod
    def read_until(leader, end):
        shown = b""
        deadline = time.monotonic() + TIMEOUT_SECONDS
        while end not in shown:
            ready, _, _ = select.select([leader], [], [], max(0, deadline - time.monotonic()))
            if not ready:
                raise AssertionError("waited for %r; the terminal shows %r" % (end, shown))
            shown += os.read(leader, 4096)
        return shown


if __name__ == "__main__":
    unittest.main()
