"""A small HTTP (and, with a certificate, HTTPS) server on loopback for the
HTTP client's tests. Prints nothing; writes the port it listens on to the
file named by its first argument once it accepts connections, and the path
of every request it gets to that name with ".log" added.

    http_peer.py PORT-FILE [CERT KEY]

Paths it answers (the query is ignored unless a path says otherwise):
  /text               "hello\r\nworld\n" with a length
  /lines              "a\r\nb\n\nc"
  /bytes              the 256 byte values in order
  /chunked            three chunks, no length
  /big?n=N            N bytes of a repeating pattern, with a length
  /bigchunked?n=N     the same bytes in 64 KB chunks, no length
  /status/CODE        that status with the body "page CODE"
  /empty              200 with an empty body
  /cut                a length of 100, 10 bytes sent, then the close
  /cutchunked         a chunk, then the close before the last chunk
  /silent             reads the request, answers nothing for 30 s
  /redirect           302 to /text, with a body of its own
  /chain/N            a redirect to /chain/N-1; /chain/0 gives "end of chain"
  /loop               a redirect to itself
  /to?url=U           a 302 to U
  /echo...            the request line and the request's headers, one a line
"""
import os
import ssl
import sys
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


def pattern(n):
    unit = bytes(range(32, 127))
    whole = unit * (n // len(unit) + 1)
    return whole[:n]


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # headers and body sent apart would wait for an ack

    def log_message(self, *args):
        pass

    def send_body(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def send_chunks(self, chunks, finish=True):
        self.send_response(200)
        self.send_header("Transfer-Encoding", "chunked")
        self.end_headers()
        for c in chunks:
            self.wfile.write(b"%x\r\n%s\r\n" % (len(c), c))
            self.wfile.flush()
        if finish:
            self.wfile.write(b"0\r\n\r\n")
        else:
            self.close_connection = True

    def redirect(self, to):
        self.send_body(302, b"moved", [("Location", to)])

    def do_GET(self):
        with open(sys.argv[1] + ".log", "a") as log:
            log.write(self.path + "\n")
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        path = url.path
        if path == "/text":
            self.send_body(200, b"hello\r\nworld\n")
        elif path == "/lines":
            self.send_body(200, b"a\r\nb\n\nc")
        elif path == "/bytes":
            self.send_body(200, bytes(range(256)))
        elif path == "/chunked":
            self.send_chunks([b"first,", b"second,", b"third"])
        elif path == "/big":
            n = int(query["n"][0])
            self.send_response(200)
            self.send_header("Content-Length", str(n))
            self.end_headers()
            body = pattern(n)
            view = memoryview(body)
            for i in range(0, n, 1 << 20):
                self.wfile.write(view[i:i + (1 << 20)])
        elif path == "/bigchunked":
            n = int(query["n"][0])
            body = pattern(n)
            self.send_chunks(body[i:i + 65536] for i in range(0, n, 65536))
        elif path.startswith("/status/"):
            code = int(path[len("/status/"):])
            self.send_body(code, b"page %d" % code)
        elif path == "/empty":
            self.send_body(200, b"")
        elif path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "100")
            self.end_headers()
            self.wfile.write(b"0123456789")
            self.wfile.flush()
            self.close_connection = True
        elif path == "/cutchunked":
            self.send_chunks([b"only part"], finish=False)
        elif path == "/silent":
            time.sleep(30)
            self.close_connection = True
        elif path == "/redirect":
            self.redirect("/text")
        elif path.startswith("/chain/"):
            n = int(path[len("/chain/"):])
            if n == 0:
                self.send_body(200, b"end of chain")
            else:
                self.redirect("/chain/%d" % (n - 1))
        elif path == "/loop":
            self.redirect("/loop")
        elif path == "/to":
            self.redirect(query["url"][0])
        elif path.startswith("/echo"):
            lines = [self.requestline] + ["%s: %s" % kv for kv in self.headers.items()]
            self.send_body(200, ("\n".join(lines) + "\n").encode())
        else:
            self.send_body(404, b"no such page")


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if len(sys.argv) > 3:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(sys.argv[2], sys.argv[3])
        server.socket = context.wrap_socket(server.socket, server_side=True)
    with open(sys.argv[1] + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))
    os.rename(sys.argv[1] + ".tmp", sys.argv[1])
    server.serve_forever()


if __name__ == "__main__":
    main()
