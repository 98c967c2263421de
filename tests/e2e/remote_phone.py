#!/usr/bin/env python3
"""A phone of the remote-control protocol, written from the protocol alone.

Connects with TLS, pairs with the password, sends commands and prints every frame the
program sends back as one JSON line ({"command": ..., "string"|"dictionary": ...}).
Usage: remote_phone.py HOST PORT PASSWORD DEVICE FOLDER
"""
import base64
import datetime
import gzip
import hashlib
import json
import plistlib
import socket
import ssl
import sys


def frame(payload):
    # The compressed stream, two bytes the program ignores, CR LF.
    return gzip.compress(payload, compresslevel=5) + b"xx\r\n"


def text(command, string=""):
    return frame(("::%s::%s" % (command, string)).encode("utf-8"))


def archive(command, dictionary):
    return frame(plistlib.dumps({"b": [command, dictionary]}, fmt=plistlib.FMT_BINARY))


def plain(value):
    if isinstance(value, bytes):
        return {"data": base64.b64encode(value).decode("ascii")}
    if isinstance(value, datetime.datetime):
        return value.isoformat()
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, list):
        return [plain(v) for v in value]
    return value


class Reader:
    def __init__(self, stream):
        self.stream = stream
        self.buffer = b""

    def next(self):
        start = 0
        while True:
            end = self.buffer.find(b"\r\n", start)
            if end < 0:
                try:
                    chunk = self.stream.recv(65536)
                except (ssl.SSLError, OSError):
                    return None
                if not chunk:
                    return None
                self.buffer += chunk
                continue
            try:
                payload = gzip.decompress(self.buffer[:end])
            except EOFError:
                # The stream holds CR LF itself: read on to the next one.
                start = end + 2
                continue
            self.buffer = self.buffer[end + 2:]
            start = 0
            if payload.startswith(b"::"):
                parts = payload.decode("utf-8").split("::")
                return {"command": parts[1], "string": parts[2]}
            top = plistlib.loads(payload)
            # The program's archives keep the dictionary under "$root" of an envelope.
            root = top.get("$root", top)["b"]
            result = {"command": root[0]}
            if len(root) > 1:
                result["dictionary"] = plain(root[1])
            return result


def main():
    host, port, password, device, folder = sys.argv[1:6]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
    context.check_hostname = False
    context.verify_mode = ssl.CERT_NONE
    raw = socket.create_connection((host, int(port)), timeout=60)
    stream = context.wrap_socket(raw)
    reader = Reader(stream)

    def expect(command):
        while True:
            got = reader.next()
            if got is None:
                print(json.dumps({"command": "closed"}), flush=True)
                sys.exit(1)
            print(json.dumps(got), flush=True)
            if got["command"] == command:
                return got

    digest = hashlib.md5(password.encode("utf-8")).hexdigest()
    stream.sendall(archive("pwd", {"pwd": digest, "deviceIdentifier": device,
                                   "deviceName": "Python Phone", "version": 17}))
    expect("sx")
    expect("28")
    stream.sendall(text("35"))
    expect("26")
    stream.sendall(text("9", folder))
    expect("10")
    stream.sendall(archive("27", {}))
    expect("28")
    stream.close()


if __name__ == "__main__":
    main()
