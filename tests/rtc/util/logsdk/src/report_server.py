#!/usr/bin/python3
"""wss report server of the log upload service tests, on 127.0.0.1.

usage: report_server.py CERT KEY DEVICE_ID PING_S PORT

Serves "/report" with the given certificate. A handshake is refused (403,
and "REFUSED reason" printed) unless its "random" header is five digits,
its "msg" header is md5(random + DEVICE_ID) in lower-case hex and its
User-Agent is "WebSocket++/0.8.1". PING_S > 0 pings at that interval (0:
never). PORT 0 asks the kernel for one. Prints "READY port", then per
connection "CONNECT host=H headers=name,name,..." and per received upload
frame "FRAME type id payload-hex" ("BAD hex" for a message that does not
parse), "CLOSED" at the end of a connection.

Commands on standard input, one per line: "auto on|off" (acknowledge each
record message's highest id, default on), "ack N", "push TYPE HEX" (one
frame with id 0), "raw HEX" (a message as given), "close".

With REPORT_QUIET=1 in the environment frames are not printed; each
automatic acknowledgement prints "ACKED id" instead.
"""
import asyncio
import hashlib
import os
import ssl
import sys
import threading

import websockets

STATE = {"auto": True, "conn": None,
         "quiet": os.environ.get("REPORT_QUIET") == "1"}


def out(line):
    print(line, flush=True)


def frame(type_, id_, payload):
    length = 9 + len(payload)
    return bytes([1, (length >> 16) & 255, (length >> 8) & 255,
                  length & 255]) + id_.to_bytes(4, "big") + bytes([type_]) + \
        payload


def parse(message):
    frames = []
    at = 0
    while at < len(message):
        if len(message) - at < 9 or message[at] != 1:
            return None
        length = int.from_bytes(message[at + 1:at + 4], "big")
        if length < 9 or length > len(message) - at:
            return None
        frames.append((message[at + 8], int.from_bytes(
            message[at + 4:at + 8], "big"), message[at + 9:at + length]))
        at += length
    return frames


def make_check(device_id):
    async def check(path, headers):
        random = headers.get("random", "")
        msg = headers.get("msg", "")
        want = hashlib.md5((random + device_id).encode()).hexdigest()
        reason = None
        if not path.startswith("/report"):
            reason = "path"
        elif len(random) != 5 or not random.isdigit():
            reason = "random"
        elif msg != want:
            reason = "msg"
        elif headers.get("User-Agent", "") != "WebSocket++/0.8.1":
            reason = "agent " + headers.get("User-Agent", "")
        if reason:
            out("REFUSED " + reason)
            return (403, [], b"refused\n")
        return None
    return check


async def handler(websocket, path):
    STATE["conn"] = websocket
    names = [k.lower() for k, _ in websocket.request_headers.raw_items()]
    out("CONNECT host=%s headers=%s" % (
        websocket.request_headers.get("Host", ""), ",".join(names)))
    try:
        async for message in websocket:
            if isinstance(message, str):
                message = message.encode()
            frames = parse(message)
            if frames is None:
                # A log message carries the device id after its frame.
                if message[8:9] == b"\x07":
                    length = int.from_bytes(message[1:4], "big")
                    out("FRAME 7 0 %s TAIL %s" % (message[9:length].hex(),
                                                  message[length:].hex()))
                    continue
                out("BAD " + message.hex())
                continue
            highest = 0
            for type_, id_, payload in frames:
                if not STATE["quiet"]:
                    out("FRAME %d %d %s" % (type_, id_, payload.hex()))
                if type_ in (2, 11):
                    highest = max(highest, id_)
            if highest and STATE["auto"]:
                await websocket.send(frame(1, highest, b""))
                if STATE["quiet"]:
                    out("ACKED %d" % highest)
    except websockets.ConnectionClosed:
        pass
    out("CLOSED")


async def command(line):
    parts = line.split()
    conn = STATE["conn"]
    if not parts:
        return
    if parts[0] == "auto":
        STATE["auto"] = parts[1] == "on"
    elif conn is None:
        return
    elif parts[0] == "ack":
        await conn.send(frame(1, int(parts[1]), b""))
    elif parts[0] == "push":
        await conn.send(frame(int(parts[1]), 0, bytes.fromhex(
            parts[2] if len(parts) > 2 else "")))
    elif parts[0] == "raw":
        await conn.send(bytes.fromhex(parts[1]))
    elif parts[0] == "close":
        await conn.close()
    out("DONE " + line.strip())


async def main():
    cert, key, device_id, ping, port = sys.argv[1:6]
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    ping_s = float(ping)
    server = await websockets.serve(
        handler, "127.0.0.1", int(port), ssl=context,
        process_request=make_check(device_id),
        ping_interval=ping_s if ping_s > 0 else None, ping_timeout=None)
    out("READY %d" % server.sockets[0].getsockname()[1])
    loop = asyncio.get_running_loop()

    def read_commands():
        for line in sys.stdin:
            asyncio.run_coroutine_threadsafe(command(line), loop)

    threading.Thread(target=read_commands, daemon=True).start()
    await asyncio.Future()


if __name__ == "__main__":
    asyncio.run(main())
