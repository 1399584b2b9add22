#!/usr/bin/python3
"""An aiortc peer on 127.0.0.1 for the statistics report test.

Usage: aiortc_stats_peer.py

Talks JSON, one object a line. Prints
  {"type": "offer", "sdp": S, "certificate": PEM}
(one sendrecv audio section, host candidate
127.0.0.1 only, no STUN server; PEM is the certificate aiortc offers with),
then reads {"type": "answer", "sdp": ...} from stdin. From then on it prints
  {"event": "state", "state": S}      each connection state change
  {"event": "connected",              once DTLS is up: the certificate aiortc
   "local_certificate": PEM,          presented and the one the other side
   "remote_certificate": PEM}         presented in the handshake
  {"event": "error", "text": T}       when anything goes wrong
and stays until stdin closes or reads {"type": "bye"}; 60 s at most.
"""
import asyncio
import json
import sys

import aioice.ice


def loopback_only(use_ipv4, use_ipv6):
    # aioice leaves loopback out of its host addresses; the test runs there.
    return ["127.0.0.1"]


aioice.ice.get_host_addresses = loopback_only

from OpenSSL import crypto  # noqa: E402
from aiortc import (  # noqa: E402 - after the address patch
    RTCConfiguration,
    RTCPeerConnection,
    RTCSessionDescription,
)


def emit(obj):
    print(json.dumps(obj), flush=True)


def pem(x509):
    return crypto.dump_certificate(crypto.FILETYPE_PEM, x509).decode()


def dtls_transport(pc):
    for transceiver in pc.getTransceivers():
        if transceiver.sender.transport is not None:
            return transceiver.sender.transport
    return None


async def main():
    loop = asyncio.get_running_loop()
    pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
    reported = asyncio.Event()

    @pc.on("connectionstatechange")
    def on_state():
        emit({"event": "state", "state": pc.connectionState})
        if pc.connectionState == "connected" and not reported.is_set():
            reported.set()
            dtls = dtls_transport(pc)
            emit({"event": "connected",
                  "local_certificate": pem(dtls.ssl.get_certificate()),
                  "remote_certificate":
                      pem(dtls.ssl.get_peer_certificate())})

    pc.addTransceiver("audio", direction="sendrecv")
    await pc.setLocalDescription(await pc.createOffer())
    dtls = dtls_transport(pc)
    local = dtls._RTCDtlsTransport__local_certificate
    emit({"type": "offer", "sdp": pc.localDescription.sdp,
          "certificate": pem(local._cert)})

    line = await loop.run_in_executor(None, sys.stdin.readline)
    try:
        answer = json.loads(line)
        await pc.setRemoteDescription(
            RTCSessionDescription(sdp=answer["sdp"], type="answer"))
    except Exception as exc:  # noqa: BLE001 - reported to the test
        emit({"event": "error", "text": repr(exc)})
        await pc.close()
        return

    async def wait_for_end():
        while True:
            text = await loop.run_in_executor(None, sys.stdin.readline)
            if not text or json.loads(text).get("type") == "bye":
                return

    try:
        await asyncio.wait_for(wait_for_end(), 60)
    except asyncio.TimeoutError:
        emit({"event": "error", "text": "timeout"})
    await pc.close()


asyncio.run(main())
