#!/usr/bin/python3
"""HTTPS peer of the HTTP client and configuration request tests.

Serves on 127.0.0.1 with the given certificate and key, one listening port
per "role" given on the command line as ROLE or ROLE=FILE:
  ok=FILE     answers every POST with 200 and the contents of FILE
  notfound    answers 404 with a short text body
  badjson     answers 200 with a body that is not JSON
  chunked=FILE answers 200 with FILE in chunked transfer coding
  slow        reads the request and never answers
  late        answers 200 with an empty body after 1.5 s
  codeNNN=FILE answers every POST with status NNN (201, 500 ...) and FILE
Each POST's path and body are appended, one JSON line per request, to
<dir>/requests.log. When every port listens, prints "READY role=port ..."
on one line and serves until killed.
"""
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length).decode("utf-8", "replace")
        server = self.server
        with server.log_lock:
            with open(server.log_path, "a") as log:
                log.write(json.dumps({"role": server.role, "path": self.path,
                                      "host": self.headers.get("Host", ""),
                                      "body": body}) + "\n")
        role = server.role
        if role == "slow":
            time.sleep(3600)
            return
        if role == "late":
            time.sleep(1.5)
        if role == "notfound":
            self.reply(404, b"no such page")
        elif role == "badjson":
            self.reply(200, b"this is { not json")
        elif role.startswith("code") and role[4:].isdigit():
            self.reply(int(role[4:]), server.payload)
        elif role == "chunked":
            self.send_response(200)
            self.send_header("Content-Type", "application/json")
            self.send_header("Transfer-Encoding", "chunked")
            self.send_header("Connection", "close")
            self.end_headers()
            data = server.payload
            for i in range(0, len(data), 7):
                part = data[i:i + 7]
                self.wfile.write(b"%x\r\n" % len(part) + part + b"\r\n")
            self.wfile.write(b"0\r\n\r\n")
            self.wfile.flush()
            self.close_connection = True
        else:
            self.reply(200, server.payload)

    # A GET is answered as a POST without a body.
    do_GET = do_POST

    def reply(self, code, data):
        self.send_response(code)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(data)
        self.wfile.flush()
        self.close_connection = True


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    cert, key, log_dir = sys.argv[1], sys.argv[2], sys.argv[3]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(cert, key)
    lock = threading.Lock()
    ready = []
    for spec in sys.argv[4:]:
        role, _, path = spec.partition("=")
        server = Server(("127.0.0.1", 0), Handler)
        server.socket = context.wrap_socket(server.socket, server_side=True)
        server.role = role
        server.payload = open(path, "rb").read() if path else b""
        server.log_path = os.path.join(log_dir, "requests.log")
        server.log_lock = lock
        threading.Thread(target=server.serve_forever, daemon=True).start()
        ready.append("%s=%d" % (role, server.server_address[1]))
    print("READY " + " ".join(ready), flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
