#!/usr/bin/python3
"""HTTPS upload endpoint of the log upload job tests, on 127.0.0.1.

usage: upload_endpoint_server.py CERT KEY DIR ANSWERS

ANSWERS is a comma-separated script, one entry per request in arrival
order (the last entry repeats): "ok" answers 200 {"code":0}, "fail" 500
{"code":1}, "giveup" 500 {"code":4005}, "garbage" 500 with a body that is
not JSON. Every request is appended to DIR/requests.log as one JSON line
(the five job headers, the body's length) and its body saved as
DIR/body_N.bin (N from 0). Prints "READY port" and serves until killed.
"""
import http.server
import json
import os
import socketserver
import ssl
import sys
import threading

HEADERS = ["jobId", "totalSize", "deviceId", "code", "offset"]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        server = self.server
        with server.lock:
            n = server.count
            server.count += 1
            with open(os.path.join(server.dir, "body_%d.bin" % n), "wb") as f:
                f.write(body)
            entry = {h: self.headers.get(h) for h in HEADERS}
            entry["length"] = len(body)
            entry["path"] = self.path
            with open(os.path.join(server.dir, "requests.log"), "a") as log:
                log.write(json.dumps(entry, sort_keys=True) + "\n")
            answer = server.answers[min(n, len(server.answers) - 1)]
        if answer == "ok":
            self.reply(200, b'{"code":0}')
        elif answer == "fail":
            self.reply(500, b'{"code":1}')
        elif answer == "giveup":
            self.reply(500, b'{"code":4005}')
        else:
            self.reply(500, b"<html>not json")

    def reply(self, status, body):
        self.send_response(status)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(body)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


def main():
    cert, key, directory, answers = sys.argv[1:5]
    server = Server(("127.0.0.1", 0), Handler)
    server.dir = directory
    server.answers = answers.split(",")
    server.count = 0
    server.lock = threading.Lock()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server.socket = context.wrap_socket(server.socket, server_side=True)
    print("READY %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
