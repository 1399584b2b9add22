#!/usr/bin/env python3
"""Serves the audio fixtures to the online file reader tests on 127.0.0.1.

Usage: online_file_server.py FIXTURE_DIR CERT_DIR

Starts four servers on free ports and prints one line
"<https> <untrusted> <wrong_host> <http>": https with the test CA's
certificate for 127.0.0.1, https with a certificate of an unknown CA, https
with a certificate for another host name, and plain http. Paths:
  /fast/NAME      the file with Content-Length
  /slow/NAME      the same, 4096 octets every 40 ms
  /cut/NAME       Content-Length of the whole file, half of it, then closed
  /grow/NAME      the file without Content-Length, ended by closing
  /to-http/NAME   a redirect to /fast/NAME on the plain http server
anything else is 404. Runs until terminated.
"""
import http.server
import os
import ssl
import sys
import threading
import time

FIXTURES = sys.argv[1]
CERTS = sys.argv[2]
HTTP_PORT = [0]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def _file(self, name):
        path = os.path.join(FIXTURES, os.path.basename(name))
        if not os.path.isfile(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        parts = self.path.split("/", 2)
        kind = parts[1] if len(parts) > 1 else ""
        data = self._file(parts[2]) if len(parts) > 2 else None
        if data is None or kind not in ("fast", "slow", "cut", "grow", "to-http"):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        if kind == "to-http":
            self.send_response(302)
            self.send_header("Location", "http://127.0.0.1:%d/fast/%s" %
                             (HTTP_PORT[0], parts[2]))
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        if kind == "grow":
            self.send_header("Connection", "close")
        else:
            self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            if kind == "slow":
                for i in range(0, len(data), 4096):
                    self.wfile.write(data[i:i + 4096])
                    self.wfile.flush()
                    time.sleep(0.04)
            elif kind == "cut":
                self.wfile.write(data[:len(data) // 2])
                self.wfile.flush()
                self.close_connection = True
            else:
                self.wfile.write(data)
                if kind == "grow":
                    self.close_connection = True
        except (BrokenPipeError, ConnectionResetError, ssl.SSLError):
            self.close_connection = True


def serve(cert=None, key=None):
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(os.path.join(CERTS, cert),
                                os.path.join(CERTS, key))
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


def main():
    ports = [
        serve("server.pem", "server.key"),
        serve("untrusted.pem", "untrusted.key"),
        serve("wronghost.pem", "wronghost.key"),
        serve(),
    ]
    HTTP_PORT[0] = ports[3]
    print(" ".join(str(p) for p in ports), flush=True)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
