#!/usr/bin/env python3
"""An SMTP submission server for tests: TLS with the given certificate, log-in required, and
each accepted message written to a directory as N.eml beside N.json (the envelope)."""

import argparse
import json
import logging
import pathlib
import signal
import ssl
import threading
import warnings

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult, LoginPassword


class Handler:
    def __init__(self, directory, refused):
        self.directory = pathlib.Path(directory)
        self.refused = refused.lower()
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
            json.dumps({"mailFrom": envelope.mail_from, "rcptTos": envelope.rcpt_tos}))
        return "250 Message accepted"


def authenticator(user, password):
    def check(server, session, envelope, mechanism, data):
        ok = (isinstance(data, LoginPassword) and data.login.decode() == user
              and data.password.decode() == password)
        return AuthResult(success=ok, handled=False)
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
    controller = Controller(Handler(args.directory, args.refuse), hostname="127.0.0.1",
                            port=args.port, authenticator=authenticator(args.user, args.password),
                            auth_required=True, auth_require_tls=args.starttls, **tls)
    controller.start()
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    print("ready", flush=True)
    stop.wait()
    controller.stop()


if __name__ == "__main__":
    main()
