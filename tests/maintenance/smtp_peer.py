#!/usr/bin/python3
"""A mail server on loopback for the mail tests.

Every message it accepts is written to the output folder as N.eml (the bytes
received) and N.json (envelope and the parsed message, its Date read by
email.utils.parsedate_to_datetime and its text's bytes as decoded), and once
more into inbox/<recipient>/ for each recipient. With --max-line it refuses a
message with a line longer than that many bytes; with --seven-bit it offers no
8BITMIME and refuses a message with any byte above 127. Commands that matter
to the tests (EHLO, STARTTLS, AUTH, MAIL, RCPT) are appended to commands.log. With
--max-recipients N it answers "452 4.5.3" to each recipient past N in one
transaction; a --defer address is refused for now (451) the first time it is
asked for and taken afterwards, a --full address always (452, as a mailbox
out of room; from its fifth ask on, the server hangs up instead, as on a
client going round in circles); --rcpt-delay and --data-delay make the reply to each recipient
and to the end of the message wait that many seconds. With --data-drop N it
keeps the N-th message it receives (delivered as any) and drops the
connection instead of answering its end. It prints READY once it listens and
stops when its standard input closes.
"""

import argparse
import asyncio
import base64
import email
import email.utils
import email.policy
import hashlib
import json
import os
import ssl
import sys

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import SMTP, AuthResult


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--port", type=int, required=True)
    p.add_argument("--out", required=True)
    p.add_argument("--tls", choices=["none", "starttls", "implicit"], default="none")
    p.add_argument("--cert")
    p.add_argument("--key")
    p.add_argument("--user")
    p.add_argument("--password")
    p.add_argument("--reject", action="append", default=[])
    p.add_argument("--data-reply", default="250 2.0.0 Message accepted")
    p.add_argument("--max-line", type=int)
    p.add_argument("--seven-bit", action="store_true")
    p.add_argument("--max-recipients", type=int)
    p.add_argument("--defer", action="append", default=[])
    p.add_argument("--full", action="append", default=[])
    p.add_argument("--data-drop", type=int)
    p.add_argument("--rcpt-delay", type=float, default=0)
    p.add_argument("--data-delay", type=float, default=0)
    a = p.parse_args()

    log_path = os.path.join(a.out, "commands.log")

    def log(line):
        with open(log_path, "a", encoding="utf-8") as f:
            f.write(line + "\n")

    class LoggingSMTP(SMTP):
        # The longest line taken, its CR LF included (read when a session starts).
        if a.max_line:
            line_length_limit = a.max_line + 2

        async def smtp_EHLO(self, arg):
            log("EHLO " + (arg or ""))
            await super().smtp_EHLO(arg)

        async def smtp_HELO(self, arg):
            log("HELO " + (arg or ""))
            await super().smtp_HELO(arg)

        async def smtp_STARTTLS(self, arg):
            log("STARTTLS")
            await super().smtp_STARTTLS(arg)

        async def smtp_AUTH(self, arg):
            log("AUTH tls=" + ("yes" if self._tls_protocol or a.tls == "implicit" else "no"))
            await super().smtp_AUTH(arg)

        async def smtp_MAIL(self, arg):
            log("MAIL " + (arg or ""))
            await super().smtp_MAIL(arg)

        async def smtp_RCPT(self, arg):
            log("RCPT " + (arg or ""))
            await super().smtp_RCPT(arg)

    class Handler:
        count = 0

        deferred = set()
        full_asked = 0

        async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
            if a.rcpt_delay:
                await asyncio.sleep(a.rcpt_delay)
            if address in a.reject:
                return "550 5.1.1 Mailbox unavailable"
            if a.max_recipients is not None and len(envelope.rcpt_tos) >= a.max_recipients:
                return "452 4.5.3 Too many recipients"
            if address in a.full:
                Handler.full_asked += 1
                if Handler.full_asked >= 5:
                    server.transport.abort()
                return "452 4.2.2 Mailbox full"
            if address in a.defer and address not in Handler.deferred:
                Handler.deferred.add(address)
                return "451 4.3.0 Mailbox busy, try again later"
            envelope.rcpt_tos.append(address)
            return "250 OK"

        async def handle_DATA(self, server, session, envelope):
            if a.data_delay:
                await asyncio.sleep(a.data_delay)
            Handler.count += 1
            base = os.path.join(a.out, str(Handler.count))
            raw = envelope.original_content or envelope.content
            with open(base + ".eml", "wb") as f:
                f.write(raw)
            msg = email.message_from_bytes(raw, policy=email.policy.default)
            attachments = []
            body = None
            body_bytes = None
            for part in msg.walk():
                if part.is_multipart():
                    continue
                if part.get_filename():
                    data = part.get_payload(decode=True) or b""
                    attachments.append({"filename": part.get_filename(),
                                        "sha256": hashlib.sha256(data).hexdigest(),
                                        "size": len(data)})
                elif body is None and part.get_content_type() == "text/plain":
                    body = part.get_content().replace("\r\n", "\n")
                    body_bytes = part.get_payload(decode=True)
            try:
                raw_date = email.message_from_bytes(raw).get("Date", "")
                when = email.utils.parsedate_to_datetime(raw_date)
                date = {"raw": raw_date, "iso": when.isoformat(),
                        "offset_minutes": int(when.utcoffset().total_seconds() // 60) if when.utcoffset() is not None else None}
            except (TypeError, ValueError) as e:
                date = {"raw": raw_date, "error": str(e)}
            info = {
                "mail_from": envelope.mail_from,
                "rcpt_tos": envelope.rcpt_tos,
                "headers": [k for k in msg.keys()],
                "subject": str(msg.get("Subject", "")),
                "from": str(msg.get("From", "")),
                "to": str(msg.get("To", "")),
                "priority": str(msg.get("X-Priority", "")),
                "receipt": str(msg.get("Disposition-Notification-To", "")),
                "message_id": str(msg.get("Message-ID", "")),
                "body": body,
                "body_b64": base64.b64encode(body_bytes).decode() if body_bytes is not None else None,
                "date": date,
                "longest_line": max(len(l) for l in raw.split(b"\r\n")),
                "attachments": attachments,
            }
            with open(base + ".json", "w", encoding="utf-8") as f:
                json.dump(info, f)
            # Each recipient's own mailbox, as the patient would read it.
            for rcpt in envelope.rcpt_tos:
                box = os.path.join(a.out, "inbox", rcpt)
                os.makedirs(box, exist_ok=True)
                n = len(os.listdir(box)) // 2 + 1
                with open(os.path.join(box, "%d.eml" % n), "wb") as f:
                    f.write(raw)
                with open(os.path.join(box, "%d.json" % n), "w", encoding="utf-8") as f:
                    json.dump(info, f)
            if a.data_drop == Handler.count:
                server.transport.abort()
            return a.data_reply

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (a.user is not None and auth_data.login.decode() == a.user
              and auth_data.password.decode() == a.password)
        # Not handled: the server itself answers 235 or 535.
        return AuthResult(success=ok, handled=False)

    class PeerController(Controller):
        def factory(self):
            return LoggingSMTP(self.handler, **self.SMTP_kwargs)

    kwargs = {}
    context = None
    if a.tls != "none":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(a.cert, a.key)
    if a.tls == "starttls":
        kwargs["tls_context"] = context
    if a.user is not None:
        kwargs["authenticator"] = authenticator
        # Over implicit TLS the whole connection is encrypted, though the
        # server object does not know it.
        kwargs["auth_require_tls"] = a.tls != "implicit"
    controller = PeerController(Handler(), hostname="127.0.0.1", port=a.port,
                                ssl_context=context if a.tls == "implicit" else None,
                                enable_SMTPUTF8=False, decode_data=a.seven_bit, **kwargs)
    controller.start()
    print("READY", flush=True)
    sys.stdin.read()
    controller.stop()


if __name__ == "__main__":
    main()
