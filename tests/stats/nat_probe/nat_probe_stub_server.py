#!/usr/bin/python3
"""A stub STUN probe server for the NAT prober tests.

Listens on two IPs (127.0.0.1 and 127.0.0.2 by default) with two ports each
and answers binding requests. Attribute 0x8031 in a request names the address
the answer should be sent from; the filter behaviour decides whether the stub
honours it. The reported mapped address stands in for a NAT's mapping.

Commands on standard input, one per line (each acknowledged on stdout):
  mode filter=<f> mapping=<m> encoding=<e> drop=<n> tag=<t>  -> "ok <t>"
  count tag=<t>  -> "count <t> total=<n> change=<n> plain=<n>"
Filter: eif (answer from the address asked for), adf (only when the asked IP
is the one the request reached), apdf (never answer a change request), ignore
(answer change requests from the address the request reached), misroute
(answer every request from the first IP and port), silent (answer nothing).
Mapping: eim (the source address), adm (the port shifted per server IP), apdm
(the port shifted per server IP and port).
Encoding: xor (XOR-MAPPED-ADDRESS), mapped (MAPPED-ADDRESS), none (neither),
error (an error response, code 500).
Drop: the first <n> requests after the mode change go unanswered.
Prints "READY <port1> <port2>" once all four sockets are bound.
"""

import argparse
import asyncio
import socket
import struct
import sys

COOKIE = 0x2112A442
BINDING_REQUEST = 0x0001
BINDING_RESPONSE = 0x0101
BINDING_ERROR = 0x0111
ATTR_MAPPED = 0x0001
ATTR_ERROR_CODE = 0x0009
ATTR_XOR_MAPPED = 0x0020
ATTR_CHANGE = 0x8031


class State:
    def __init__(self):
        self.filter = "eif"
        self.mapping = "eim"
        self.encoding = "xor"
        self.drop = 0
        self.total = 0
        self.change = 0
        self.plain = 0


def parse_request(data):
    """(transaction id, change address or None) of a binding request."""
    if len(data) < 20:
        return None
    msg_type, length, cookie = struct.unpack("!HHI", data[:8])
    if msg_type != BINDING_REQUEST or cookie != COOKIE:
        return None
    tid = data[8:20]
    change = None
    pos = 20
    end = min(len(data), 20 + length)
    while pos + 4 <= end:
        attr_type, attr_len = struct.unpack("!HH", data[pos:pos + 4])
        value = data[pos + 4:pos + 4 + attr_len]
        if attr_type == ATTR_CHANGE and len(value) >= 8 and value[1] == 1:
            port = struct.unpack("!H", value[2:4])[0]
            change = (socket.inet_ntoa(value[4:8]), port)
        pos += 4 + ((attr_len + 3) & ~3)
    return tid, change


def address_attr(attr_type, ip, port, xor):
    raw_ip = socket.inet_aton(ip)
    if xor:
        port ^= COOKIE >> 16
        raw_ip = bytes(a ^ b for a, b in zip(raw_ip, struct.pack("!I", COOKIE)))
    value = struct.pack("!BBH", 0, 1, port) + raw_ip
    return struct.pack("!HH", attr_type, len(value)) + value


def build_answer(state, tid, mapped):
    if state.encoding == "error":
        reason = b"Server Error"
        value = struct.pack("!HBB", 0, 5, 0) + reason
        value += b"\0" * ((4 - len(value) % 4) % 4)
        attrs = struct.pack("!HH", ATTR_ERROR_CODE, 4 + len(reason)) + value
        msg_type = BINDING_ERROR
    else:
        attrs = b""
        if state.encoding == "xor":
            attrs += address_attr(ATTR_XOR_MAPPED, mapped[0], mapped[1], True)
        elif state.encoding == "mapped":
            attrs += address_attr(ATTR_MAPPED, mapped[0], mapped[1], False)
        msg_type = BINDING_RESPONSE
    return struct.pack("!HHI", msg_type, len(attrs), COOKIE) + tid + attrs


class Server:
    def __init__(self, ips, ports, state):
        self.ips = ips
        self.ports = ports
        self.state = state
        self.transports = {}

    def mapped(self, source, local):
        ip, port = source
        if self.state.mapping == "adm":
            port += 7 * self.ips.index(local[0])
        elif self.state.mapping == "apdm":
            port += 7 * self.ips.index(local[0]) + 13 * self.ports.index(local[1])
        return ip, (port - 1) % 65535 + 1

    def on_request(self, local, data, source):
        parsed = parse_request(data)
        if parsed is None:
            return
        tid, change = parsed
        state = self.state
        state.total += 1
        if change is None:
            state.plain += 1
        else:
            state.change += 1
        if state.filter == "silent" or state.total <= state.drop:
            return
        sender = local
        if state.filter == "misroute":
            sender = (self.ips[0], self.ports[0])
        elif change is not None:
            if state.filter == "eif":
                sender = change
            elif state.filter == "adf":
                if change[0] != local[0]:
                    return
                sender = change
            elif state.filter == "apdf":
                return
        transport = self.transports.get(sender)
        if transport is None:
            return
        transport.sendto(build_answer(state, tid, self.mapped(source, local)),
                         source)


class Endpoint(asyncio.DatagramProtocol):
    def __init__(self, server, local):
        self.server = server
        self.local = local

    def datagram_received(self, data, addr):
        self.server.on_request(self.local, data, addr)


def bind_four(ips):
    """Sockets on both IPs for two ports free on both."""
    for _ in range(100):
        socks = {}
        try:
            first = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            first.bind((ips[0], 0))
            ports = [first.getsockname()[1]]
            socks[(ips[0], ports[0])] = first
            second = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            second.bind((ips[0], 0))
            ports.append(second.getsockname()[1])
            socks[(ips[0], ports[1])] = second
            for port in ports:
                s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
                socks[(ips[1], port)] = s
                s.bind((ips[1], port))
            return ports, socks
        except OSError:
            for s in socks.values():
                s.close()
    raise SystemExit("no two ports free on both addresses")


def handle_command(line, state):
    words = line.split()
    if not words:
        return
    args = dict(w.split("=", 1) for w in words[1:] if "=" in w)
    tag = args.get("tag", "")
    if words[0] == "mode":
        state.filter = args.get("filter", state.filter)
        state.mapping = args.get("mapping", state.mapping)
        state.encoding = args.get("encoding", state.encoding)
        state.drop = int(args.get("drop", "0"))
        state.total = state.change = state.plain = 0
        print("ok %s" % tag, flush=True)
    elif words[0] == "count":
        print("count %s total=%d change=%d plain=%d" %
              (tag, state.total, state.change, state.plain), flush=True)


async def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--ip", action="append")
    args = parser.parse_args()
    ips = args.ip or ["127.0.0.1", "127.0.0.2"]
    state = State()
    ports, socks = bind_four(ips)
    server = Server(ips, ports, state)
    loop = asyncio.get_running_loop()
    for local, sock in socks.items():
        transport, _ = await loop.create_datagram_endpoint(
            lambda local=local: Endpoint(server, local), sock=sock)
        server.transports[local] = transport
    done = loop.create_future()

    def on_stdin():
        line = sys.stdin.readline()
        if not line:
            if not done.done():
                done.set_result(None)
            return
        handle_command(line, state)

    loop.add_reader(sys.stdin.fileno(), on_stdin)
    print("READY %d %d" % (ports[0], ports[1]), flush=True)
    await done


if __name__ == "__main__":
    asyncio.run(main())
