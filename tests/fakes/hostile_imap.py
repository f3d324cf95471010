#!/usr/bin/env python3
"""An IMAP server over TLS that logs anyone in and then answers every other command with too
much: an endless line, a 2 GB literal, or an endless stream of untagged lines; or, in mode
"untagged", answers correctly but sends an untagged line before every go-ahead and every
completion, as RFC 3501 allows at any time; or, in mode "oauth", takes only a token log-in and
checks each of its bytes (see authenticate). Prints "ready PORT CERTIFICATE" once listening;
runs until killed."""

import argparse
import base64
import pathlib
import re
import signal
import socket
import ssl
import subprocess
import sys
import tempfile


def make_certificate(directory, names):
    """names "alternative": the address in the subject alternative name; "common-name": the
    host only in the subject's common name, as certificates did before browsers required
    alternative names."""
    cert, key = directory / "cert.pem", directory / "key.pem"
    extension = ["-addext", "subjectAltName=IP:127.0.0.1"] if names == "alternative" else []
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=localhost",
                    *extension, "-keyout", str(key), "-out", str(cert)],
                   check=True, capture_output=True)
    return cert, key


def flood(connection, mode):
    if mode == "line":
        chunk = b"A" * 65536
        while True:
            connection.sendall(chunk)
    if mode == "literal":
        connection.sendall(b"* 1 FETCH (UID 1 BODY[] {2147483648}\r\n")
        while True:
            connection.sendall(b"B" * 65536)
    line = b"* OK " + b"x" * 900000 + b"\r\n"
    while True:
        connection.sendall(line)


LIVE_TOKEN = b"live-token"
FIRST_MESSAGE = {"XOAUTH2": b"user=anyone\x01auth=Bearer ",
                 "OAUTHBEARER": b"n,a=anyone,\x01host=127.0.0.1\x01port="}
ACKNOWLEDGEMENT = {"XOAUTH2": b"", "OAUTHBEARER": b"AQ=="}


def authenticate(connection, reader, tag, words, mechanisms):
    """Without SASL-IR the first message must follow the go-ahead. A token other than LIVE_TOKEN
    is refused with the error challenge, which must be acknowledged as the mechanism says (an
    empty line for XOAUTH2, ^A for OAUTHBEARER) before the NO; anything else is BAD."""
    mechanism = words[2].upper() if len(words) == 3 else ""
    if mechanism not in mechanisms:
        connection.sendall(f"{tag} BAD no such mechanism here, nor SASL-IR\r\n".encode())
        return
    connection.sendall(b"+ \r\n")
    message = base64.b64decode(reader.readline().strip())
    if not message.startswith(FIRST_MESSAGE[mechanism]) or not message.endswith(b"\x01\x01"):
        connection.sendall(f"{tag} BAD malformed {mechanism} message\r\n".encode())
        return
    if message.endswith(b"auth=Bearer " + LIVE_TOKEN + b"\x01\x01"):
        connection.sendall(f"{tag} OK logged in\r\n".encode())
        return
    error = b'{"status":"401","schemes":"bearer","scope":"https://mail.example/"}'
    connection.sendall(b"+ " + base64.b64encode(error) + b"\r\n")
    if reader.readline().rstrip(b"\r\n") != ACKNOWLEDGEMENT[mechanism]:
        connection.sendall(f"{tag} BAD the error challenge was not acknowledged\r\n".encode())
        return
    connection.sendall(f"{tag} NO [AUTHENTICATIONFAILED] Authentication failed.\r\n".encode())


def serve(connection, mode, mechanisms):
    connection.sendall(b"* OK hostile test server ready\r\n")
    reader = connection.makefile("rb")
    for raw in reader:
        words = raw.decode("ascii", "replace").split()
        if len(words) < 2:
            return
        tag, command = words[0], words[1].upper()
        if mode == "oauth":
            if command == "AUTHENTICATE":
                authenticate(connection, reader, tag, words, mechanisms)
            elif command == "CAPABILITY":
                offered = " ".join("AUTH=" + mechanism for mechanism in mechanisms)
                connection.sendall(
                    f"* CAPABILITY IMAP4rev1 {offered}\r\n{tag} OK done\r\n".encode())
            elif command == "NOOP":
                connection.sendall(f"{tag} OK done\r\n".encode())
            else:
                connection.sendall(f"{tag} BAD not in this mode\r\n".encode())
        elif mode == "untagged" and command != "LOGIN":
            literal = re.search(rb"\{(\d+)\}\r\n$", raw)
            if literal:
                connection.sendall(b"* 5 EXISTS\r\n+ go ahead\r\n")
                reader.read(int(literal.group(1)))
                reader.readline()
            connection.sendall(f"* 6 EXISTS\r\n{tag} OK [APPENDUID 1 6] done\r\n".encode())
        elif command == "LOGIN":
            connection.sendall(f"{tag} OK logged in\r\n".encode())
        elif command == "CAPABILITY":
            connection.sendall(f"* CAPABILITY IMAP4rev1\r\n{tag} OK done\r\n".encode())
        else:
            flood(connection, mode)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--mode", choices=["line", "literal", "reply", "untagged", "oauth"],
                        required=True)
    parser.add_argument("--mechanisms", default="XOAUTH2,OAUTHBEARER",
                        help='the token mechanisms offered in mode "oauth"')
    parser.add_argument("--names", choices=["alternative", "common-name"], default="alternative")
    args = parser.parse_args()
    # Leave through the with-block, so the certificate's directory is removed.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    with tempfile.TemporaryDirectory() as directory:
        cert, key = make_certificate(pathlib.Path(directory), args.names)
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(cert, key)
        listener = socket.create_server(("127.0.0.1", 0))
        print(f"ready {listener.getsockname()[1]} {cert}", flush=True)
        while True:
            plain, _ = listener.accept()
            try:
                with context.wrap_socket(plain, server_side=True) as connection:
                    serve(connection, args.mode, args.mechanisms.split(","))
            except (OSError, ssl.SSLError):
                pass


if __name__ == "__main__":
    main()
