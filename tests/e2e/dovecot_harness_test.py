"""The dovecot-harness program that end-to-end and browser tests start: what it prints reaches a
working IMAP server and two SMTP sinks taking the same log-in, and every way its user can go
(a stop signal, Ctrl-C at a terminal, its input closed, its parent killed) ends it promptly with
nothing left behind.

usage: dovecot_harness_test.py DOVECOT_HARNESS [unittest arguments]
"""

import imaplib
import os
import pathlib
import signal
import smtplib
import socket
import ssl
import subprocess
import sys
import time
import unittest

from printed_settings import read_settings

HARNESS = sys.argv.pop(1)
# Stopping takes about two seconds; Dovecot kept from stopping would take ten (then killed).
STOP_SECONDS = 8

MESSAGE = "From: alex.morgan@example.com\r\nTo: sam@example.org\r\nSubject: Hello\r\n\r\nHi.\r\n"


def listening(port):
    with socket.socket() as probe:
        return probe.connect_ex(("127.0.0.1", int(port))) == 0


def wait_for_end(pid):
    """Waits for a process that is not our child; True when it ended in time."""
    deadline = time.monotonic() + STOP_SECONDS
    while time.monotonic() < deadline:
        try:
            os.kill(pid, 0)
        except ProcessLookupError:
            return True
        with open(f"/proc/{pid}/stat") as stat:
            if stat.read().split(") ")[1].startswith("Z"):
                return True
        time.sleep(0.05)
    return False


class HarnessTest(unittest.TestCase):
    def start(self, argv=None):
        # A session of its own, as a program started at a terminal is a process group.
        process = subprocess.Popen(argv or [HARNESS], stdin=subprocess.PIPE,
                                   stdout=subprocess.PIPE, text=True, start_new_session=True)
        self.addCleanup(self.end, process)
        return process, read_settings(process.stdout, "IMAP_PASSWORD", "dovecot-harness")

    @staticmethod
    def end(process):
        process.stdin.close()
        try:
            process.wait(timeout=STOP_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
        process.stdout.close()

    def assertLeftNothing(self, settings):
        for path in (pathlib.Path(settings["IMAP_CERTIFICATE"]).parent,
                     pathlib.Path(settings["SMTP_RECEIVED"]),
                     pathlib.Path(settings["SMTP_STARTTLS_RECEIVED"])):
            self.assertFalse(path.exists(), path)
        for port in ("IMAP_PORT", "IMAP_STARTTLS_PORT", "SMTP_PORT", "SMTP_STARTTLS_PORT"):
            self.assertFalse(listening(settings[port]), port)

    def test_what_it_prints_reaches_imap_and_both_sinks_with_one_log_in(self):
        _, settings = self.start()
        context = ssl.create_default_context(cafile=settings["IMAP_CERTIFICATE"])
        user, password = settings["IMAP_USER"], settings["IMAP_PASSWORD"]
        with imaplib.IMAP4_SSL("127.0.0.1", int(settings["IMAP_PORT"]),
                               ssl_context=context) as imap:
            imap.login(user, password)
            _, count = imap.select("INBOX", readonly=True)
            self.assertGreater(int(count[0]), 50)  # the demo mailbox's messages
        with imaplib.IMAP4("127.0.0.1", int(settings["IMAP_STARTTLS_PORT"])) as imap:
            imap.starttls(ssl_context=context)
            imap.login(user, password)
        with smtplib.SMTP_SSL("127.0.0.1", int(settings["SMTP_PORT"]), context=context) as smtp:
            smtp.login(user, password)
            smtp.sendmail("alex.morgan@example.com", ["sam@example.org"], MESSAGE)
        with smtplib.SMTP("127.0.0.1", int(settings["SMTP_STARTTLS_PORT"])) as smtp:
            smtp.starttls(context=context)
            smtp.login(user, password)
            smtp.sendmail("alex.morgan@example.com", ["kim@example.org"], MESSAGE)
        for directory in ("SMTP_RECEIVED", "SMTP_STARTTLS_RECEIVED"):
            received = pathlib.Path(settings[directory])
            self.assertTrue((received / "1.json").exists(), directory)
            self.assertIn(b"Subject: Hello", (received / "1.eml").read_bytes())

    def test_an_empty_harness_has_an_empty_inbox(self):
        _, settings = self.start([HARNESS, "--empty"])
        context = ssl.create_default_context(cafile=settings["IMAP_CERTIFICATE"])
        with imaplib.IMAP4_SSL("127.0.0.1", int(settings["IMAP_PORT"]),
                               ssl_context=context) as imap:
            imap.login(settings["IMAP_USER"], settings["IMAP_PASSWORD"])
            _, count = imap.select("INBOX", readonly=True)
            self.assertEqual(int(count[0]), 0)

    def test_a_stop_signal_or_closed_input_ends_it_promptly_leaving_nothing(self):
        for way in ("SIGTERM", "SIGINT", "SIGHUP", "Ctrl-C", "input closed"):
            with self.subTest(way):
                process, settings = self.start()
                if way == "input closed":
                    process.stdin.close()
                elif way == "Ctrl-C":
                    # A terminal signals the whole foreground group.
                    os.killpg(process.pid, signal.SIGINT)
                else:
                    process.send_signal(getattr(signal, way))
                self.assertTrue(wait_for_end(process.pid), "still running")
                self.assertEqual(process.wait(), 0)
                self.assertLeftNothing(settings)

    def test_its_parents_death_ends_it_promptly_leaving_nothing(self):
        # The shell starts it in the background, so its input is /dev/null: only the parent's
        # death can end it.
        parent = subprocess.Popen(["sh", "-c", '"$0" & echo "$!"; wait', HARNESS],
                                  stdout=subprocess.PIPE, text=True)
        self.addCleanup(parent.stdout.close)
        harness = int(parent.stdout.readline())
        settings = read_settings(parent.stdout, "IMAP_PASSWORD", "dovecot-harness")
        parent.kill()
        parent.wait()
        self.assertTrue(wait_for_end(harness), "still running")
        self.assertLeftNothing(settings)


if __name__ == "__main__":
    unittest.main()
