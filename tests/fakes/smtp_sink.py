#!/usr/bin/env python3
"""An SMTP submission server for tests: TLS with the given certificate, log-in required, and
each accepted message written to a directory as N.eml beside N.json (the envelope and the
mechanism that logged in).

Besides a password (PLAIN, LOGIN) it takes OAuth access tokens (XOAUTH2, OAUTHBEARER) when given
an introspection endpoint (RFC 7662) that tells which tokens are live and whose they are. A token
it does not accept is refused as Gmail and Outlook refuse one: a 334 challenge carrying the JSON
error, the client's acknowledgement (an empty line for XOAUTH2, ^A for OAUTHBEARER), then
535 5.7.8."""

import argparse
import asyncio
import base64
import collections
import json
import logging
import pathlib
import signal
import ssl
import threading
import urllib.error
import urllib.parse
import urllib.request
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# RFC 4954: the lines of an AUTH exchange may run to 12,288 octets, and access tokens are long.
AUTH_LINE_LIMIT = 12288
TEXT_LINE_LIMIT = 1001
REFUSED = "535 5.7.8 Username and Password not accepted."
UNAVAILABLE = "454 4.7.0 Temporary authentication failure"
SCOPE = "https://outlook.office.com/SMTP.Send"


def key_values(text):
    """The key=value pairs of a token mechanism's message, each ending in ^A."""
    return dict(part.split("=", 1) for part in text.split("\x01") if "=" in part)


class Handler:
    def __init__(self, directory, refused, introspection):
        self.directory = pathlib.Path(directory)
        self.refused = refused.lower()
        self.introspection = introspection
        self.count = 0
        self.lock = threading.Lock()

    async def handle_RCPT(self, server, session, envelope, address, options):
        if self.refused and address.lower() == self.refused:
            return "550 5.1.1 No such user here"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        with self.lock:
            self.count += 1
            number = self.count
        # The message first: a reader takes the envelope file as the sign that both are there.
        (self.directory / f"{number}.eml").write_bytes(envelope.original_content)
        (self.directory / f"{number}.json").write_text(
            json.dumps({"mailFrom": envelope.mail_from, "rcptTos": envelope.rcpt_tos,
                        "mechanism": session.auth_data}))
        return "250 Message accepted"

    def owner(self, token):
        """The user a live token belongs to, or None; raises OSError when the identity server
        does not answer."""
        request = urllib.request.Request(
            self.introspection, data=urllib.parse.urlencode({"token": token}).encode(),
            headers={"Content-Type": "application/x-www-form-urlencoded"})
        with urllib.request.urlopen(request, timeout=10) as answer:
            found = json.load(answer)
        return found.get("username") if found.get("active") is True else None

    async def check(self, server, mechanism, user, token, error):
        """Logs the user in when the token is theirs; otherwise the refusal with its challenge."""
        try:
            owner = await asyncio.get_running_loop().run_in_executor(None, self.owner, token)
        except (OSError, ValueError):
            await server.push(UNAVAILABLE)
            return AuthResult(success=False, handled=True)
        if owner is not None and user is not None and owner.lower() == user.lower():
            return AuthResult(success=True, auth_data=mechanism)
        await server.challenge_auth(json.dumps(error, separators=(",", ":")))
        await server.push(REFUSED)
        return AuthResult(success=False, handled=True)

    async def first_message(self, server, args):
        """The client's first message: inline, or after an empty challenge."""
        if len(args) > 1:
            try:
                return base64.b64decode(args[1], validate=True)
            except ValueError:
                return None
        answer = await server.challenge_auth("")
        return answer if isinstance(answer, bytes) else None

    async def auth_XOAUTH2(self, server, args):
        message = await self.first_message(server, args)
        if message is None:
            await server.push("501 5.5.2 Cannot decode response")
            return AuthResult(success=False, handled=True)
        fields = key_values(message.decode("utf-8", "replace"))
        token = fields.get("auth", "").removeprefix("Bearer ")
        error = {"status": "401", "schemes": "Bearer", "scope": SCOPE}
        return await self.check(server, "XOAUTH2", fields.get("user"), token, error)

    async def auth_OAUTHBEARER(self, server, args):
        message = await self.first_message(server, args)
        if message is None:
            await server.push("501 5.5.2 Cannot decode response")
            return AuthResult(success=False, handled=True)
        header, _, rest = message.decode("utf-8", "replace").partition("\x01")
        user = None
        for part in header.split(","):
            if part.startswith("a="):
                user = part[2:].replace("=2C", ",").replace("=3D", "=")
        fields = key_values(rest)
        token = fields.get("auth", "").removeprefix("Bearer ")
        error = {"status": "invalid_token", "schemes": "bearer", "scope": SCOPE}
        return await self.check(server, "OAUTHBEARER", user, token, error)


class Submission(SMTP):
    """Long lines for the AUTH exchange only: commands keep SMTP's 512 octets and text lines
    their 1,000 (the stream's limit is taken when the server is made)."""
    line_length_limit = AUTH_LINE_LIMIT

    def __init__(self, *args, **kwargs):
        super().__init__(*args, **kwargs)
        self.line_length_limit = TEXT_LINE_LIMIT
        self.command_size_limits = collections.defaultdict(lambda: self.command_size_limit,
                                                           {"AUTH": AUTH_LINE_LIMIT})


class SubmissionController(Controller):
    def factory(self):
        return Submission(self.handler, **self.SMTP_kwargs)


def authenticator(user, password):
    def check(server, session, envelope, mechanism, data):
        ok = (isinstance(data, LoginPassword) and data.login.decode() == user
              and data.password.decode() == password)
        return AuthResult(success=ok, handled=False, auth_data=mechanism)
    return check


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--cert", required=True)
    parser.add_argument("--key", required=True)
    parser.add_argument("--user", required=True)
    parser.add_argument("--password", required=True)
    parser.add_argument("--directory", required=True)
    parser.add_argument("--starttls", action="store_true")
    parser.add_argument("--refuse", default="", help="a recipient address refused with 550")
    parser.add_argument("--introspection", default="",
                        help="the identity server's introspection URL: take access tokens too")
    parser.add_argument("--without", action="append", default=[],
                        help="a log-in mechanism not to offer (XOAUTH2, OAUTHBEARER, ...)")
    args = parser.parse_args()

    # Implicit TLS is not STARTTLS, which aiosmtpd warns about with log-in required.
    warnings.simplefilter("ignore")
    logging.getLogger("mail.log").setLevel(logging.ERROR)

    context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    context.load_cert_chain(args.cert, args.key)
    if args.starttls:
        tls = {"tls_context": context, "require_starttls": True}
    else:
        tls = {"ssl_context": context}
    without = list(args.without)
    if not args.introspection:
        without += ["XOAUTH2", "OAUTHBEARER"]
    controller = SubmissionController(
        Handler(args.directory, args.refuse, args.introspection), hostname="127.0.0.1",
        port=args.port, authenticator=authenticator(args.user, args.password),
        auth_required=True, auth_require_tls=args.starttls, auth_exclude_mechanism=without, **tls)
    controller.start()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    print("ready", flush=True)
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
