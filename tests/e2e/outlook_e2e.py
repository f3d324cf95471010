"""What only an Outlook-style account shows, end to end: an access token that expires in the
middle of a Trash move of 300 messages, a sign-in the identity server revokes or a mailbox that
refuses every token, and that no token shows in any file, output, event, export or process entry.
The account is chat_e2e.py's --outlook one (a real Dovecot and SMTP sink checking the tokens of a
fake identity server, signed in with `velmora-cli outlook connect`), inside tests/host/with-keyring.

usage: outlook_e2e.py VELMORA_CLI FAKE_MODEL_SERVER DOVECOT_HARNESS [unittest names...]
"""

import json
import os
import pathlib
import subprocess
import sys
import unittest

import chat_e2e
from chat_e2e import ChatTest, plan, search

MOVED = 300
SIGN_IN_AGAIN = ("Microsoft no longer accepts Velmora's sign-in to %s: it expired or was revoked. "
                 "Sign in to Outlook again: ")


def stored_sign_in():
    """The sign-in as the keyring holds it, or None."""
    found = subprocess.run(["secret-tool", "lookup", "service", "com.tessaly.desktop", "account",
                            "outlook.auth"], capture_output=True, text=True)
    return json.loads(found.stdout) if found.stdout else None


class OutlookTest(ChatTest):
    def outlook(self, action):
        return subprocess.run([chat_e2e.CLI, "outlook", action], capture_output=True, text=True,
                              env=self.env, stdin=subprocess.DEVNULL, timeout=60)


class ExpiringTokenTest(OutlookTest):
    """Outlook ends a session once its access token has expired; here that happens in the middle of
    moving 300 messages to Trash."""
    numbered = MOVED
    script = {"models": ["gpt-oss:20b"], "chat": [
        plan("move the 300 newest emails to trash", "I'll move them to Trash.",
             {"type": "trash_emails", "stepId": "s1",
              "target": {"kind": "query", "query": {"limit": MOVED}}})]}

    def test_a_token_that_expires_mid_move_is_refreshed_once_every_message_moved_and_undo_exact(self):
        chat, harness = self.chat, self.dovecot
        start = chat.turn("move the 300 newest emails to trash")
        self.assertTrue(self.answer(chat.added("confirmation")["id"], approved=True)["ok"])
        final = chat.added("confirmation")
        self.assertEqual(len(final["request"]["card"]["emails"]), MOVED)
        refreshed = harness.identity_state()["refreshCount"]
        harness.expire_tokens()
        # The fourth command of the move is the last one the session serves.
        harness.cut_after(4)
        self.assertTrue(self.answer(final["id"], approved=True)["ok"])
        chat.idle()
        report = chat.items_since(start, "result")[-1]["report"]
        self.assertEqual(harness.identity_state()["refreshCount"], refreshed + 1)

        numbered = {"<m%d@example.com>" % n for n in range(MOVED)}
        now = harness.state()
        trashed = {mid for mid, message in now.items() if message["folder"] == "Trash"}
        failed = [failure["emailId"] for failure in report.get("failures", [])]
        # The session is logged in again once and the move goes on there.
        self.assertEqual((report["affectedCount"], failed), (MOVED, []))
        self.assertEqual(trashed, numbered)
        self.assertEqual({mid: m for mid, m in now.items() if mid not in trashed},
                         {mid: m for mid, m in self.seeded.items() if mid not in trashed})

        chat.turn("", op="undo")
        self.assertTrue(chat.result_of("undo")["ok"])
        self.assertEqual(chat.added("assistant")["text"],
                         "Done. Restore %d emails from Trash (%d of %d)."
                         % (len(trashed), len(trashed), len(trashed)))
        chat.idle()
        self.assertEqual(harness.state(), self.seeded)
        self.assertEqual(harness.identity_state()["refreshCount"], refreshed + 1)


class SignInLaterTest(OutlookTest):
    """The server ends the session while the chat waits: an expired token is renewed and the work
    goes on; a sign-in that stopped working gives one sentence to sign in again, in the chat, the
    page's state and `outlook status`, and nothing stored is lost."""
    script = {"models": ["gpt-oss:20b"], "chat": [
        {**plan("show me the last 5 emails", "Here are your 5 latest emails.", search(5)),
         "repeat": True}]}

    def list_five(self):
        self.chat.turn("show me the last 5 emails")
        listed = self.chat.added("emails")["emails"]
        self.chat.idle()
        return [email["subject"] for email in listed]

    def test_a_session_ended_for_an_expired_token_logs_in_again_and_the_list_completes(self):
        harness = self.dovecot
        kept = [stored_sign_in()["refreshToken"]]
        listed = self.list_five()
        refreshed = harness.identity_state()["refreshCount"]
        kept.append(stored_sign_in()["refreshToken"])
        harness.expire_tokens()
        harness.end_sessions()
        self.assertEqual(self.list_five(), listed)
        self.assertEqual(harness.identity_state()["refreshCount"], refreshed + 1)
        # Microsoft rotates refresh tokens: the one each refresh gave is the one kept.
        kept.append(stored_sign_in()["refreshToken"])
        self.assertEqual(len(set(kept)), 3)

    def check_refusal(self, refuse):
        chat, harness = self.chat, self.dovecot
        self.list_five()

        refuse()
        harness.end_sessions()
        start = chat.turn("show me the last 5 emails")
        chat.idle()
        [report] = [item["report"] for item in chat.items_since(start, "result")]
        sentence = SIGN_IN_AGAIN % harness.address
        self.assertEqual(report["status"], "failed")
        self.assertTrue(report["message"].endswith(
            sentence + "press Connect Outlook in the sidebar, or run velmora-cli outlook connect "
            "in a terminal."), report["message"])
        mailbox = [e["app"]["mailbox"] for e in chat.seen if e["event"] == "app"][-1]
        self.assertEqual((mailbox["kind"], mailbox["account"], mailbox["problem"]),
                         ("outlook", harness.address, sentence + "press Connect Outlook."))
        self.assertEqual(self.outlook("status").stdout,
                         sentence + "run velmora-cli outlook connect.\n")
        # Kept and marked, not forgotten; the mailbox as it was.
        stored = stored_sign_in()
        self.assertEqual((stored["emailAddress"], stored["needsSignIn"]), (harness.address, True))
        self.assertEqual(harness.state(), self.seeded)

    def test_a_revoked_sign_in_asks_to_sign_in_again(self):
        self.check_refusal(self.dovecot.revoke_grant)
        gone = self.outlook("disconnect")
        self.assertEqual((gone.returncode, gone.stderr), (0, ""))
        self.assertEqual(gone.stdout.splitlines()[0],
                         "Disconnected %s; Velmora uses the demo mailbox again." % self.address)
        self.assertTrue(gone.stdout.splitlines()[1].startswith(
            "Microsoft offers no way for Velmora to revoke its sign-in"), gone.stdout)
        self.assertEqual(self.outlook("status").stdout,
                         "No Outlook account is connected; Velmora uses the demo mailbox.\n")
        self.assertIsNone(stored_sign_in())

    def test_a_mailbox_that_refuses_even_a_renewed_token_asks_to_sign_in_again(self):
        self.check_refusal(self.dovecot.refuse_mail_access)


class NoTokenAnywhereTest(OutlookTest):
    """After a conversation that reads, changes and sends on the account, no access or refresh token
    the identity server gave out shows in a file of the session, the chat's events, the commands'
    output, the exports or the program's process entry."""
    script = chat_e2e.CHANGES

    def test_no_token_shows_in_any_file_output_event_export_or_process_entry(self):
        chat, harness = self.chat, self.dovecot
        chat.turn("show me the last 5 emails")
        chat.added("emails")
        chat.idle()
        for text in ["archive the first two", "mark the third, fourth and fifth as read",
                     "reply to the fourth one", "send the reply"]:
            self.approve_turn(text)
        [(envelope, _)] = harness.received()
        self.assertIn(envelope["mechanism"], ("OAUTHBEARER", "XOAUTH2"))

        exports = {}
        for op in ("export_log", "activity_csv"):
            chat.command(op)
            exports["the " + op + " export"] = json.dumps(chat.result_of(op)).encode()
        exported = pathlib.Path(os.environ["HOME"], "activity.csv")
        outputs = [subprocess.run([chat_e2e.CLI, "activity", "--csv", str(exported)],
                                  capture_output=True, text=True, env=self.env, timeout=60)]
        outputs.append(self.outlook("status"))
        process = []
        for entry in ("cmdline", "environ"):
            process.append(pathlib.Path("/proc/%d/%s" % (chat.pid, entry)).read_bytes())
        chat.finish()
        outputs.append(self.outlook("disconnect"))

        tokens = harness.tokens()
        self.assertGreaterEqual(len(tokens), 3)  # the sign-in's, and the chat's refresh
        places = {"the chat's events": json.dumps(chat.seen).encode()}
        places.update(exports)
        places.update({"the output of %s" % " ".join(done.args[1:]): (done.stdout + done.stderr).encode()
                       for done in outputs})
        places.update({"the chat's process entry": b"\0".join(process)})
        for folder in (os.environ["HOME"], os.environ.get("VELMORA_TEST_SESSION", os.environ["HOME"])):
            for path in pathlib.Path(folder).rglob("*"):
                if path.is_file():
                    places[str(path)] = path.read_bytes()
        self.assertTrue(any(str(exported) == place for place in places), "the CSV was written")
        for token in tokens:
            for place, text in places.items():
                self.assertNotIn(token.encode(), text, place)
                self.assertNotIn(token[:40].encode(), text, place)


if __name__ == "__main__":
    chat_e2e.CLI, chat_e2e.SERVER, chat_e2e.OUTLOOK = sys.argv[1:4]
    unittest.main(argv=[sys.argv[0], *sys.argv[4:]], verbosity=2)
