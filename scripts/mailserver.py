#!/usr/bin/python3
"""A local SMTP server for the demo and the tests (aiosmtpd), in a folder of its own.

  mailserver.py cert CERTDIR NAME HOST...     a certificate NAME.crt/NAME.key for the hosts (IP
                                              addresses or DNS names), signed by CERTDIR/ca.crt
                                              (the CA is made on first use); nothing is redone
  mailserver.py start DIR --address A --port P [--mode starttls|plain|silent]
                [--cert CERTDIR/NAME] [--account LOGIN]
                                              start in the background (or reuse a running one)
  mailserver.py stop DIR                      stop it
  mailserver.py show DIR [--json]             the messages received, decoded
  mailserver.py clear DIR                     forget the messages and the login log

Modes:
  starttls  the submission server: STARTTLS required, then AUTH (LOGIN or PLAIN) required with
            the account LOGIN and the password in DIR/mail.password (made once, mode 0600)
  plain     offers no STARTTLS, but offers AUTH in the clear: a client that sends its password
            here is caught in DIR/auth.log
  silent    accepts connections and never says a word

Every message is kept as it arrived in the Maildir DIR/maildir (new/), after a Return-Path and a
Delivered-To line. Messages carry passwords: everything in DIR is readable by its owner only. DIR/auth.log gets one line per login attempt: mechanism, login, ok or refused
(never the password).
"""

import argparse
import email
import email.policy
import hmac
import ipaddress
import json
import mailbox
import os
import secrets
import shutil
import signal
import socket
import subprocess
import sys
import threading
import time


def is_ip(host):
    try:
        ipaddress.ip_address(host)
        return True
    except ValueError:
        return False


def openssl(*args):
    subprocess.run(["openssl", *args], check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def cmd_cert(args):
    os.makedirs(args.certdir, exist_ok=True)
    old = os.umask(0o077)
    try:
        ca_key = os.path.join(args.certdir, "ca.key")
        ca_crt = os.path.join(args.certdir, "ca.crt")
        if not os.path.exists(ca_crt):
            openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "3650",
                    "-subj", "/CN=Morvane local mail CA", "-keyout", ca_key, "-out", ca_crt,
                    "-addext", "basicConstraints=critical,CA:TRUE",
                    "-addext", "keyUsage=critical,keyCertSign,cRLSign")
        key = os.path.join(args.certdir, args.name + ".key")
        crt = os.path.join(args.certdir, args.name + ".crt")
        if os.path.exists(crt):
            return
        csr = os.path.join(args.certdir, args.name + ".csr")
        ext = os.path.join(args.certdir, args.name + ".ext")
        san = ",".join(("IP:" if is_ip(h) else "DNS:") + h for h in args.hosts)
        with open(ext, "w") as f:
            f.write("basicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\nsubjectAltName=" + san + "\n")
        openssl("req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=" + args.hosts[0],
                "-keyout", key, "-out", csr)
        openssl("x509", "-req", "-in", csr, "-CA", ca_crt, "-CAkey", ca_key, "-CAcreateserial",
                "-days", "825", "-sha256", "-extfile", ext, "-out", crt)
        os.remove(csr)
        os.remove(ext)
        # The CA certificate is public: a client must be able to read it.
        os.chmod(ca_crt, 0o644)
    finally:
        os.umask(old)


def pid_of(dir):
    try:
        with open(os.path.join(dir, "server.pid")) as f:
            pid = int(f.read().strip())
        os.kill(pid, 0)
        return pid
    except (OSError, ValueError):
        return None


def listening(address, port):
    try:
        with socket.create_connection((address, port), timeout=1):
            return True
    except OSError:
        return False


def cmd_start(args):
    dir = os.path.abspath(args.dir)
    maildir(dir)
    owner_only(dir)
    if pid_of(dir):
        return
    password_file = os.path.join(dir, "mail.password")
    if not os.path.exists(password_file):
        old = os.umask(0o077)
        with open(password_file, "w") as f:
            f.write(secrets.token_urlsafe(15) + "\n")  # 20 characters, like a provider's
        os.umask(old)
    command = [sys.executable, os.path.abspath(__file__), "run", dir, "--address", args.address,
               "--port", str(args.port), "--mode", args.mode, "--account", args.account]
    if args.cert:
        command += ["--cert", os.path.abspath(args.cert)]
    with open(os.path.join(dir, "server.log"), "ab") as log:
        process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                   start_new_session=True)
    with open(os.path.join(dir, "server.pid"), "w") as f:
        f.write(str(process.pid))
    for _ in range(100):
        if process.poll() is not None:
            break
        if listening(args.address, args.port):
            return
        time.sleep(0.1)
    sys.exit("the mail server did not start; see " + os.path.join(dir, "server.log"))


def cmd_stop(args):
    dir = os.path.abspath(args.dir)
    pid = pid_of(dir)
    if pid:
        os.kill(pid, signal.SIGTERM)
        for _ in range(50):
            try:
                os.kill(pid, 0)
            except OSError:
                break
            time.sleep(0.1)
    try:
        os.remove(os.path.join(dir, "server.pid"))
    except FileNotFoundError:
        pass


def owner_only(dir):
    """Closes DIR and everything in it to other users, the messages of earlier runs included."""
    for path, folders, files in os.walk(dir):
        os.chmod(path, 0o700)
        for name in files:
            os.chmod(os.path.join(path, name), 0o600)


def maildir(dir):
    """The Maildir of the server's folder, its three subfolders made when missing."""
    path = os.path.join(dir, "maildir")
    for sub in ("new", "cur", "tmp"):
        os.makedirs(os.path.join(path, sub), exist_ok=True)
    return mailbox.Maildir(path, create=False)


class Keeper:
    """Keeps every message as it arrived, in the Maildir."""

    def __init__(self, dir):
        self.dir = dir

    async def handle_DATA(self, server, session, envelope):
        head = "Return-Path: <%s>\r\n" % envelope.mail_from
        head += "".join("Delivered-To: %s\r\n" % to for to in envelope.rcpt_tos)
        maildir(self.dir).add(head.encode() + envelope.original_content)
        return "250 Message accepted for delivery"


def authenticator(dir, account, password):
    from aiosmtpd.smtp import AuthResult, LoginPassword

    def check(server, session, envelope, mechanism, data):
        ok = (isinstance(data, LoginPassword)
              and hmac.compare_digest(data.login, account.encode())
              and hmac.compare_digest(data.password, password.encode()))
        login = data.login.decode(errors="replace") if isinstance(data, LoginPassword) else "?"
        with open(os.path.join(dir, "auth.log"), "a") as f:
            f.write("%s %s %s\n" % (mechanism, login, "ok" if ok else "refused"))
        # A refusal must not be "handled", or the server never answers the client.
        return AuthResult(success=ok, handled=False)

    return check


def cmd_run(args):
    stop = threading.Event()
    signal.signal(signal.SIGTERM, lambda *_: stop.set())
    signal.signal(signal.SIGINT, lambda *_: stop.set())
    if args.mode == "silent":
        sock = socket.create_server((args.address, args.port), backlog=64)
        stop.wait()
        sock.close()
        return

    import ssl
    from aiosmtpd.controller import Controller

    with open(os.path.join(args.dir, "mail.password")) as f:
        password = f.read().strip()
    options = dict(authenticator=authenticator(args.dir, args.account, password))
    if args.mode == "starttls":
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.minimum_version = ssl.TLSVersion.TLSv1_2
        context.load_cert_chain(args.cert + ".crt", args.cert + ".key")
        options.update(tls_context=context, require_starttls=True, auth_required=True,
                       auth_require_tls=True)
    else:
        options.update(auth_required=False, auth_require_tls=False)
    controller = Controller(Keeper(args.dir), hostname=args.address, port=args.port, **options)
    controller.start()
    stop.wait()
    controller.stop()


def messages(dir):
    folder = os.path.join(dir, "maildir", "new")
    names = os.listdir(folder) if os.path.isdir(folder) else []
    names.sort(key=lambda n: (os.stat(os.path.join(folder, n)).st_mtime, n))
    for name in names:
        path = os.path.join(folder, name)
        with open(path, "rb") as f:
            raw = f.read()
        yield path, raw, email.message_from_bytes(raw, policy=email.policy.default)


def cmd_show(args):
    out = []
    for path, raw, msg in messages(os.path.abspath(args.dir)):
        sender = msg["From"].addresses[0] if msg["From"] else None
        out.append({
            "file": path,
            "envelopeFrom": msg.get("Return-Path", ""),
            "envelopeTo": msg.get_all("Delivered-To", []),
            "subject": str(msg["Subject"] or ""),
            "rawSubject": raw_header(raw, "Subject"),
            "rawFrom": raw_header(raw, "From"),
            "fromName": sender.display_name if sender else "",
            "fromAddress": sender.addr_spec if sender else "",
            "to": str(msg["To"] or ""),
            "date": str(msg["Date"] or ""),
            "messageId": str(msg["Message-ID"] or ""),
            "contentType": msg.get_content_type(),
            "charset": msg.get_content_charset() or "",
            "transferEncoding": str(msg["Content-Transfer-Encoding"] or ""),
            "body": msg.get_content() if msg.get_content_maintype() == "text" else "",
            "longestLine": max(len(line) for line in raw.split(b"\r\n")),
        })
    if args.json:
        json.dump(out, sys.stdout, ensure_ascii=False, indent=1)
        print()
        return
    if not out:
        print("No mail in", os.path.join(os.path.abspath(args.dir), "maildir"))
    for m in out:
        print("File:   ", m["file"])
        print("Date:   ", m["date"])
        print("From:   ", m["fromName"], "<%s>" % m["fromAddress"])
        print("To:     ", m["to"])
        print("Subject:", m["subject"])
        print()
        print(m["body"].strip())
        print("-" * 72)


def raw_header(raw, name):
    """The header's value as it travelled, unfolded but not decoded."""
    head = raw.split(b"\r\n\r\n", 1)[0].decode("ascii", errors="replace")
    value, found = [], False
    for line in head.split("\r\n"):
        if line[:1] in (" ", "\t"):
            if found:
                value.append(line)
        elif found:
            break
        elif line.lower().startswith(name.lower() + ":"):
            found = True
            value.append(line[len(name) + 1:])
    return "".join(value).strip()


def cmd_clear(args):
    dir = os.path.abspath(args.dir)
    for sub in ("new", "cur", "tmp"):
        shutil.rmtree(os.path.join(dir, "maildir", sub), ignore_errors=True)
    maildir(dir)
    try:
        os.remove(os.path.join(dir, "auth.log"))
    except FileNotFoundError:
        pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    sub = parser.add_subparsers(dest="command", required=True)
    p = sub.add_parser("cert")
    p.add_argument("certdir")
    p.add_argument("name")
    p.add_argument("hosts", nargs="+")
    p.set_defaults(func=cmd_cert)
    for name, func in (("start", cmd_start), ("run", cmd_run)):
        p = sub.add_parser(name)
        p.add_argument("dir")
        p.add_argument("--address", required=True)
        p.add_argument("--port", type=int, required=True)
        p.add_argument("--mode", choices=("starttls", "plain", "silent"), default="starttls")
        p.add_argument("--cert", help="CERTDIR/NAME: NAME.crt and NAME.key in CERTDIR")
        p.add_argument("--account", default="morvane@localhost")
        p.set_defaults(func=func)
    p = sub.add_parser("stop")
    p.add_argument("dir")
    p.set_defaults(func=cmd_stop)
    p = sub.add_parser("show")
    p.add_argument("dir")
    p.add_argument("--json", action="store_true")
    p.set_defaults(func=cmd_show)
    p = sub.add_parser("clear")
    p.add_argument("dir")
    p.set_defaults(func=cmd_clear)
    args = parser.parse_args()
    # Every file and folder of a server's folder is its owner's only: the messages hold passwords.
    # (The certificates keep their own modes: the CA certificate is public.)
    if args.func is not cmd_cert:
        os.umask(0o077)
    if args.func in (cmd_start,) and args.mode == "starttls" and not args.cert:
        parser.error("--mode starttls needs --cert")
    args.func(args)


if __name__ == "__main__":
    main()
