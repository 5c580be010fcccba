"""A loopback FTP server for the FTP client tests. Usage:
ftp_peer.py ROOT LOG MODE, where MODE is plain, elsewhere (its PASV
replies name another address), epsv-only (refuses PASV), list-only
(refuses PASV and MLSD) or user-230 (logs anonymous in at USER, asking
for no password). The anonymous user reads ROOT; the user alice
(password "s3cret word") may also write. Every connection and command
is appended to LOG (passwords included: the tests look for them). Prints
the port it listens on, then serves until killed."""
import logging
import sys

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import FTPServer

root, log_name, mode = sys.argv[1], sys.argv[2], sys.argv[3]
logging.basicConfig(level=logging.CRITICAL)


def note(text):
    with open(log_name, "a") as log:
        log.write(text + "\n")


class Handler(FTPHandler):
    def on_connect(self):
        note("CONNECT")

    def pre_process_command(self, line, cmd, arg):
        note(line)
        return super().pre_process_command(line, cmd, arg)

    def respond(self, resp, logfun=None):
        if mode == "elsewhere" and resp.startswith("227"):
            port = resp[resp.index("(") + 1:resp.index(")")].split(",")[4:]
            resp = "227 Entering passive mode (10,9,8,7,%s,%s)." % tuple(port)
        super().respond(resp)

    def ftp_USER(self, line):
        if mode == "user-230" and line == "anonymous":
            self.username = line
            self.ftp_PASS("")
            return
        super().ftp_USER(line)

    def ftp_PASV(self, line):
        if mode in ("epsv-only", "list-only"):
            self.respond("502 PASV not here.")
            return
        super().ftp_PASV(line)

    def ftp_MLSD(self, path):
        if mode == "list-only":
            self.respond("500 MLSD not here.")
            return
        super().ftp_MLSD(path)


authorizer = DummyAuthorizer()
authorizer.add_anonymous(root)
authorizer.add_user("alice", "s3cret word", root, perm="elradfmwMT")
Handler.authorizer = authorizer
Handler.permit_foreign_addresses = True
server = FTPServer(("127.0.0.1", 0), Handler)
print(server.address[1], flush=True)
server.serve_forever()
