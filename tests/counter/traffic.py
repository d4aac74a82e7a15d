#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 The Flowtally developers
# SPDX-License-Identifier: GPL-3.0-or-later

"""Traffic of known size for the counter tests, one flow kind per process.

  traffic.py serve ADDRESS            TCP 7001, UDP sink 7002, QUIC-like 7003
  traffic.py tcp ADDRESS UP DOWN [hold]
                                      one connection: sends UP bytes, gets
                                      DOWN; with hold it says "moved" and
                                      waits for a line on standard input
                                      before it lets the connection end
  traffic.py udp ADDRESS COUNT SIZE   COUNT datagrams of SIZE bytes, no answer
  traffic.py quic ADDRESS ROUNDS      ROUNDS bursts of 10 datagrams of 1200
                                      bytes sent as one GSO packet, each
                                      burst answered by one 60-byte datagram

The TCP server closes first, so the connecting side never has a packet
arrive after it has let go of its socket. Each client prints what it moved
at the end: "datagrams-sent N" / "datagrams-received N" for the UDP kinds.
"""

import socket
import struct
import sys
import threading

TCP_PORT, UDP_PORT, QUIC_PORT = 7001, 7002, 7003
SOL_UDP, UDP_SEGMENT = 17, 103
QUIC_SIZE, QUIC_BURST, QUIC_ACK = 1200, 10, 60


def read_exactly(conn, size):
    got = bytearray()
    while len(got) < size:
        chunk = conn.recv(min(65536, size - len(got)))
        if not chunk:
            raise EOFError("connection ended early")
        got += chunk
    return bytes(got)


def serve_tcp(address):
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((address, TCP_PORT))
    listener.listen(64)
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=serve_one, args=(conn,), daemon=True).start()


def serve_one(conn):
    with conn:
        up, down = struct.unpack("!QQ", read_exactly(conn, 16))
        read_exactly(conn, up)
        conn.sendall(b"d" * down)
        conn.shutdown(socket.SHUT_WR)
        while conn.recv(65536):
            pass


def serve_udp(address):
    sink = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sink.bind((address, UDP_PORT))
    while True:
        sink.recv(65536)


def serve_quic(address):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind((address, QUIC_PORT))
    got = {}
    while True:
        _, peer = sock.recvfrom(65536)
        got[peer] = got.get(peer, 0) + 1
        if got[peer] % QUIC_BURST == 0:
            sock.sendto(b"a" * QUIC_ACK, peer)


def main():
    mode, address = sys.argv[1], sys.argv[2]
    if mode == "serve":
        for target in (serve_udp, serve_quic):
            threading.Thread(target=target, args=(address,), daemon=True).start()
        print("ready", flush=True)
        serve_tcp(address)
    elif mode == "tcp":
        up, down = int(sys.argv[3]), int(sys.argv[4])
        with socket.create_connection((address, TCP_PORT)) as conn:
            conn.sendall(struct.pack("!QQ", up, down) + b"u" * up)
            read_exactly(conn, down)
            if len(sys.argv) > 5 and sys.argv[5] == "hold":
                print("moved", flush=True)
                sys.stdin.readline()
            # The server's end comes first; this side then closes.
            while conn.recv(65536):
                pass
    elif mode == "udp":
        count, size = int(sys.argv[3]), int(sys.argv[4])
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        for _ in range(count):
            sock.sendto(b"x" * size, (address, UDP_PORT))
        print("datagrams-sent", count)
    elif mode == "quic":
        rounds = int(sys.argv[3])
        sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        sock.connect((address, QUIC_PORT))
        sock.setsockopt(SOL_UDP, UDP_SEGMENT, QUIC_SIZE)
        sock.settimeout(5)
        for _ in range(rounds):
            sock.send(b"q" * (QUIC_SIZE * QUIC_BURST))
            sock.recv(65536)
        print("datagrams-sent", rounds * QUIC_BURST)
        print("datagrams-received", rounds)
    else:
        sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
