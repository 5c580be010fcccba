"""Loopback mail servers for the mail client tests. Usage:
mail_peer.py DIR LOG MODE [CERT KEY]. Runs an SMTP server (aiosmtpd; with MODE
login-only it refuses AUTH PLAIN, so clients fall back to AUTH LOGIN), a
POP3 server and an IMAP server over one store: DIR/USER holds the INBOX
of USER, one file per message, DIR/USER.NAME the mailbox NAME. Messages
received over SMTP are delivered to the local part of each recipient and
recorded in DIR/received.jsonl. The users are alice (password
"s3cret word") and bob (password "pw"). Connections and commands are
appended to LOG. With MODE tls, all three speak TLS from the start with
the certificate CERT and key KEY, and a fourth server takes SMTP with
STARTTLS. Prints the ports (SMTP, POP, IMAP, and the STARTTLS one or 0)
on one line, then serves until killed."""
import json
import os
import re
import socket
import socketserver
import ssl
import sys
import threading
import time

from aiosmtpd.controller import Controller
from aiosmtpd.smtp import AuthResult

store, log_name, mode = sys.argv[1], sys.argv[2], sys.argv[3]
users = {"alice": "s3cret word", "bob": "pw"}
lock = threading.Lock()


def note(text):
    with lock, open(log_name, "a") as log:
        log.write(text + "\n")


def mailbox(user, name):
    if name.upper() == "INBOX":
        return os.path.join(store, user)
    return os.path.join(store, user + "." + name)


def messages(folder):
    if not os.path.isdir(folder):
        return []
    out = []
    for name in sorted(os.listdir(folder)):
        with open(os.path.join(folder, name), "rb") as f:
            out.append(f.read())
    return out


# ---------------------------------------------------------------- SMTP

class Handler:
    async def handle_EHLO(self, server, session, envelope, hostname, responses):
        note("SMTP EHLO " + hostname)
        session.host_name = hostname
        return responses

    async def handle_DATA(self, server, session, envelope):
        note("SMTP DATA from " + envelope.mail_from)
        record = {"from": envelope.mail_from, "to": envelope.rcpt_tos,
                  "data": envelope.content.decode("utf-8", "replace")}
        with lock:
            with open(os.path.join(store, "received.jsonl"), "a") as f:
                f.write(json.dumps(record) + "\n")
            for to in envelope.rcpt_tos:
                folder = mailbox(to.split("@")[0], "INBOX")
                os.makedirs(folder, exist_ok=True)
                name = "%d-%06d" % (time.time_ns(), len(os.listdir(folder)))
                with open(os.path.join(folder, name), "wb") as f:
                    f.write(envelope.content)
        return "250 OK"


def authenticate(server, session, envelope, mechanism, auth_data):
    note("SMTP AUTH " + mechanism)
    user = auth_data.login.decode()
    ok = users.get(user) == auth_data.password.decode()
    return AuthResult(success=ok)


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


tls = None
if mode == "tls":
    tls = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
    tls.load_cert_chain(sys.argv[4], sys.argv[5])

smtp_port = free_port()
exclude = ["PLAIN"] if mode == "login-only" else []
controller = Controller(Handler(), hostname="127.0.0.1", port=smtp_port,
                        authenticator=authenticate, auth_require_tls=False,
                        auth_exclude_mechanism=exclude, ssl_context=tls)
controller.start()
starttls_port = 0
if tls:
    starttls_port = free_port()
    starttls = Controller(Handler(), hostname="127.0.0.1", port=starttls_port,
                          authenticator=authenticate, auth_require_tls=True,
                          tls_context=tls, require_starttls=True)
    starttls.start()


# ---------------------------------------------------------------- POP3

class Pop(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text.encode() + b"\r\n")

    def handle(self):
        note("POP CONNECT")
        self.send("+OK ready")
        user, box = None, None
        for raw in self.rfile:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            note("POP " + line)
            cmd, _, arg = line.partition(" ")
            cmd = cmd.upper()
            if cmd == "USER":
                user = arg
                self.send("+OK")
            elif cmd == "PASS":
                if user in users and users[user] == arg:
                    box = messages(mailbox(user, "INBOX"))
                    self.send("+OK logged in")
                else:
                    self.send("-ERR no")
            elif cmd == "STAT" and box is not None:
                self.send("+OK %d %d" % (len(box), sum(map(len, box))))
            elif cmd == "RETR" and box is not None:
                n = int(arg)
                if not 1 <= n <= len(box):
                    self.send("-ERR no such message")
                    continue
                out = [b"+OK"]
                for l in box[n - 1].split(b"\n"):
                    l = l.rstrip(b"\r")
                    out.append(b"." + l if l.startswith(b".") else l)
                if out[-1] == b"":
                    out.pop()
                out.append(b".")
                self.wfile.write(b"\r\n".join(out) + b"\r\n")
            elif cmd == "QUIT":
                self.send("+OK bye")
                return
            else:
                self.send("-ERR what")


# ---------------------------------------------------------------- IMAP

class Imap(socketserver.StreamRequestHandler):
    def send(self, text):
        self.wfile.write(text.encode() + b"\r\n")

    def arguments(self, rest):
        """The astrings of a command line, literals read as they come."""
        args = []
        while True:
            rest = rest.lstrip(" ")
            if not rest:
                return args
            if rest[0] == '"':
                m = re.match(r'"((?:[^"\\]|\\.)*)"', rest)
                args.append(re.sub(r"\\(.)", r"\1", m.group(1)))
                rest = rest[m.end():]
            elif re.fullmatch(r"\{\d+\}", rest):
                self.send("+ go ahead")
                data = self.rfile.read(int(rest[1:-1]))
                args.append(data.decode("utf-8"))
                rest = self.rfile.readline().decode("utf-8", "replace").rstrip("\r\n")
                note("IMAP (literal) " + rest)
            else:
                word, _, rest = rest.partition(" ")
                args.append(word)

    def handle(self):
        note("IMAP CONNECT")
        self.send("* OK IMAP ready")
        user, box = None, None
        for raw in self.rfile:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            note("IMAP " + line)
            tag, _, rest = line.partition(" ")
            cmd, _, rest = rest.partition(" ")
            cmd = cmd.upper()
            if cmd == "LOGIN":
                name, password = self.arguments(rest)
                if users.get(name) == password:
                    user = name
                    self.send(tag + " OK logged in")
                else:
                    self.send(tag + " NO wrong")
            elif cmd == "SELECT" and user:
                (name,) = self.arguments(rest)
                folder = mailbox(user, name)
                if name.upper() != "INBOX" and not os.path.isdir(folder):
                    self.send(tag + " NO no such mailbox")
                    continue
                box = messages(folder)
                self.send("* %d EXISTS" % len(box))
                self.send(tag + " OK [READ-WRITE] selected")
            elif cmd == "FETCH" and box is not None:
                for n, m in enumerate(box, 1):
                    self.wfile.write(b"* %d FETCH (BODY[] {%d}\r\n" % (n, len(m)) + m + b")\r\n")
                self.send(tag + " OK fetched")
            elif cmd == "LOGOUT":
                self.send("* BYE")
                self.send(tag + " OK bye")
                return
            else:
                self.send(tag + " BAD what")


class Server(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def get_request(self):
        conn, address = self.socket.accept()
        if tls:
            conn = tls.wrap_socket(conn, server_side=True)
        return conn, address


pop = Server(("127.0.0.1", 0), Pop)
imap = Server(("127.0.0.1", 0), Imap)
threading.Thread(target=pop.serve_forever, daemon=True).start()
threading.Thread(target=imap.serve_forever, daemon=True).start()
print(smtp_port, pop.server_address[1], imap.server_address[1], starttls_port, flush=True)
while True:
    time.sleep(3600)
