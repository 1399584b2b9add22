#!/usr/bin/python3
"""Raw HTTP peer of the HTTP client tests: answers that a web server will not
send, one listening port on 127.0.0.1 per role given on the command line:
  foo        status line "FOO 200 OK"
  badlen     a Content-Length of letters
  lowerlen   "content-length: 5" in lower case, then 11 body octets and close
  len5hold   Content-Length 5, five octets, the connection held open
  noclose    no Content-Length, body "abcdef", then close
  len0       Content-Length 0, then close
  cut        Content-Length 10, three octets, then close
  silent     reads the request and never answers
  echo       answers 200 with the raw request octets as body, then close
  bighead    a header block of more than 64 KiB
  garbage    answers "garbage" and an empty line (a broken proxy)
  tlsnotls   TLS (certificate and key given): Content-Length-less body
             "secure", then closes without close-notify
Each request's raw octets are appended, hex-encoded one line per request, to
<dir>/raw_requests.log. When every port listens, prints "READY role=port ..."
on one line and serves until killed.
"""
import socket
import ssl
import sys
import threading

ANSWERS = {
    "foo": b"FOO 200 OK\r\nContent-Length: 2\r\n\r\nok",
    "badlen": b"HTTP/1.0 200 OK\r\nContent-Length: abc\r\n\r\nxyz",
    "lowerlen": b"HTTP/1.0 200 OK\r\ncontent-length: 5\r\n\r\nhello world",
    "len5hold": b"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello",
    "noclose": b"HTTP/1.0 200 OK\r\nServer: raw\r\n\r\nabcdef",
    "len0": b"HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n",
    "cut": b"HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\nabc",
    "bighead": b"HTTP/1.0 200 OK\r\n" + b"X-Filler: " + b"y" * 70000 +
               b"\r\n\r\n",
    "garbage": b"garbage\r\n\r\n",
    "tlsnotls": b"HTTP/1.0 200 OK\r\n\r\nsecure",
}


def read_request(conn):
    data = b""
    while b"\r\n\r\n" not in data:
        part = conn.recv(65536)
        if not part:
            return data
        data += part
    head, _, rest = data.partition(b"\r\n\r\n")
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1].strip() or b"0")
    while len(rest) < length:
        part = conn.recv(65536)
        if not part:
            break
        rest += part
    return head + b"\r\n\r\n" + rest


def serve(listener, role, log_path, lock, tls_context):
    while True:
        conn, _ = listener.accept()
        threading.Thread(target=answer,
                         args=(conn, role, log_path, lock, tls_context),
                         daemon=True).start()


def answer(conn, role, log_path, lock, tls_context):
    try:
        if tls_context is not None:
            conn = tls_context.wrap_socket(conn, server_side=True)
        request = read_request(conn)
        with lock:
            with open(log_path, "a") as log:
                log.write(role + " " + request.hex() + "\n")
        if role == "silent":
            threading.Event().wait()
        if role == "echo":
            conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Length: " +
                         str(len(request)).encode() + b"\r\n\r\n" + request)
        else:
            conn.sendall(ANSWERS[role])
        if role == "len5hold":
            threading.Event().wait()
        if role == "garbage":
            conn.recv(1)
        # Closing without unwrap sends no TLS close-notify.
        conn.close()
    except OSError:
        pass


def main():
    cert, key, directory = sys.argv[1], sys.argv[2], sys.argv[3]
    lock = threading.Lock()
    log_path = directory + "/raw_requests.log"
    ready = []
    for role in sys.argv[4:]:
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 0))
        listener.listen(16)
        tls_context = None
        if role.startswith("tls"):
            tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
            tls_context.load_cert_chain(cert, key)
        threading.Thread(target=serve,
                         args=(listener, role, log_path, lock, tls_context),
                         daemon=True).start()
        ready.append("%s=%d" % (role, listener.getsockname()[1]))
    print("READY " + " ".join(ready), flush=True)
    threading.Event().wait()


if __name__ == "__main__":
    main()
