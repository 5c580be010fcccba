"""Loopback peers for the network tests. Usage: net_peer.py KIND, where
KIND is echo (TCP, sends back what it receives), udp-echo (the same for
datagrams), partial (sends a few bytes, then closes), garbage (sends bytes
of every value, then closes) or stall (accepts and sends nothing). Prints
the port it listens on, then serves until killed."""
import socket
import sys
import threading
import time

kind = sys.argv[1]


def serve_tcp(handle):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=handle, args=(conn,), daemon=True).start()


def echo(conn):
    with conn:
        while data := conn.recv(65536):
            conn.sendall(data)


def partial(conn):
    with conn:
        conn.sendall(b"part")


def garbage(conn):
    with conn:
        conn.sendall(bytes(range(256)) * 4)


def stall(conn):
    time.sleep(60)
    conn.close()


if kind == "udp-echo":
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    s.bind(("127.0.0.1", 0))
    print(s.getsockname()[1], flush=True)
    while True:
        data, peer = s.recvfrom(65536)
        s.sendto(data, peer)
else:
    serve_tcp({"echo": echo, "partial": partial, "garbage": garbage, "stall": stall}[kind])
