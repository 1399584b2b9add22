#!/usr/bin/python3
"""An aioice agent on 127.0.0.1 for the ICE port tests.

Usage: aioice_peer.py controlling|controlled TIEBREAKER

Prints "UFRAG <u>", "PWD <p>" and "CAND <sdp>" once gathered, then reads
three lines from stdin: the test's ufrag, password and candidate
("<ip> <port> <priority>"). Runs the connectivity checks and prints
"CONNECTED" (then echoes one datagram and prints "ECHOED") or "FAILED".
"""
import asyncio
import sys

import aioice
import aioice.ice


def loopback_only(use_ipv4, use_ipv6):
    # aioice leaves loopback out of its host addresses; the test runs there.
    return ["127.0.0.1"]


aioice.ice.get_host_addresses = loopback_only


async def main():
    controlling = sys.argv[1] == "controlling"
    conn = aioice.Connection(ice_controlling=controlling, use_ipv6=False)
    conn._tie_breaker = int(sys.argv[2])
    await conn.gather_candidates()
    cand = conn.local_candidates[0]
    print("UFRAG", conn.local_username, flush=True)
    print("PWD", conn.local_password, flush=True)
    print("CAND", cand.host, cand.port, flush=True)

    loop = asyncio.get_running_loop()
    lines = []
    for _ in range(3):
        lines.append((await loop.run_in_executor(None, sys.stdin.readline)).strip())
    conn.remote_username = lines[0]
    conn.remote_password = lines[1]
    host, port, priority = lines[2].split()
    await conn.add_remote_candidate(
        aioice.Candidate(
            foundation="1",
            component=1,
            transport="udp",
            priority=int(priority),
            host=host,
            port=int(port),
            type="host",
        )
    )
    await conn.add_remote_candidate(None)
    try:
        await asyncio.wait_for(conn.connect(), 20)
    except Exception as exc:  # noqa: BLE001 - reported to the test
        print("FAILED", repr(exc), flush=True)
        await conn.close()
        return
    print("CONNECTED", "controlling" if conn.ice_controlling else "controlled",
          flush=True)
    try:
        data = await asyncio.wait_for(conn.recv(), 20)
        await conn.send(data)
        print("ECHOED", len(data), flush=True)
    except Exception as exc:  # noqa: BLE001
        print("NOECHO", repr(exc), flush=True)
    await asyncio.sleep(1)
    await conn.close()


asyncio.run(main())
