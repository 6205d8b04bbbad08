#!/usr/bin/env python3
"""Asks the local resource service for files the way a game movie does
(docs/protocol.md) and checks each answer against the content server's copy.

usage: fetch.py PORT CONTENT_DIR NAME...
"""
import socket
import struct
import sys

CHECK, GREETING, MARK = b"OVXC", b"OVXS", 0xCCEECCFF


def string(text):
    data = text.encode()
    return struct.pack("<H", len(data)) + data + b"\0"


def read_exactly(sock, n):
    data = b""
    while len(data) < n:
        chunk = sock.recv(n - len(data))
        if not chunk:
            raise SystemExit("the service closed the connection")
        data += chunk
    return data


def read_string(payload, pos):
    (length,) = struct.unpack_from("<H", payload, pos)
    return payload[pos + 2:pos + 2 + length].decode(), pos + 2 + length + 1


def main():
    port, content, names = int(sys.argv[1]), sys.argv[2], sys.argv[3:]
    with socket.create_connection(("127.0.0.1", port), timeout=10) as sock:
        sock.sendall(CHECK)
        if read_exactly(sock, 4) != GREETING:
            raise SystemExit("no greeting")
        for number, name in enumerate(names, 1):
            body = struct.pack("<iii", number, 0, 0) + string("demo") + string(name)
            payload = b"\x02" + body
            sock.sendall(struct.pack("<II", MARK, len(payload)) + payload)
        failures = 0
        for _ in names:
            mark, length = struct.unpack("<II", read_exactly(sock, 8))
            payload = read_exactly(sock, length)
            assert mark == MARK and payload[0] == 2
            number, _, _ = struct.unpack_from("<iii", payload, 1)
            _, pos = read_string(payload, 13)
            failed, size = payload[pos], struct.unpack_from("<i", payload, pos + 1)[0]
            name = names[number - 1]
            if failed:
                url, _ = read_string(payload, pos + 5)
                print(f"  {name}: failed ({url})")
                failures += 1
                continue
            data = payload[pos + 5:pos + 5 + size]
            with open(f"{content}/{name}", "rb") as original:
                same = original.read() == data
            print(f"  {name}: {size} bytes, {'identical to' if same else 'DIFFERENT from'} the content server's file")
            failures += 0 if same else 1
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
