#!/usr/bin/python3
"""An aiortc peer on 127.0.0.1 for the SCTP data channel test.

Usage: aiortc_data_channel_peer.py

Talks JSON, one object a line. Prints
  {"type": "offer", "sdp": S}
(one data channel "chat", host candidate 127.0.0.1 only, no STUN server),
then reads {"type": "answer", "sdp": ...} from stdin. From then on it prints
  {"event": "open", "label": L}            a channel opened (ours or theirs)
  {"event": "text", "label": L, "data": T} a text message arrived
  {"event": "binary", "label": L, "hex": H, "size": N} a binary message
                                           arrived
  {"event": "closed", "label": L}          a channel closed
  {"event": "error", "text": T}            when anything goes wrong
When "chat" opens it sends the text "hello from aiortc" and the binary
octets 00 01 02 ff on it. Every text message that arrives on any channel is
answered on the same channel with "echo:" and the text, every binary one
with its octets reversed. It stays until stdin closes or reads
{"type": "bye"}; 60 s at most.
"""
import asyncio
import json
import sys

import aioice.ice


def loopback_only(use_ipv4, use_ipv6):
    # aioice leaves loopback out of its host addresses; the test runs there.
    return ["127.0.0.1"]


aioice.ice.get_host_addresses = loopback_only

from aiortc import (  # noqa: E402 - after the address patch
    RTCConfiguration,
    RTCPeerConnection,
    RTCSessionDescription,
)


def emit(obj):
    print(json.dumps(obj), flush=True)


def watch(channel):
    @channel.on("message")
    def on_message(message):
        if isinstance(message, str):
            emit({"event": "text", "label": channel.label, "data": message})
            channel.send("echo:" + message)
        else:
            emit({"event": "binary", "label": channel.label,
                  "hex": message.hex(), "size": str(len(message))})
            channel.send(bytes(reversed(message)))

    @channel.on("close")
    def on_close():
        emit({"event": "closed", "label": channel.label})


async def main():
    loop = asyncio.get_running_loop()
    pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))

    @pc.on("datachannel")
    def on_datachannel(channel):
        watch(channel)
        emit({"event": "open", "label": channel.label})

    chat = pc.createDataChannel("chat")
    watch(chat)

    @chat.on("open")
    def on_open():
        emit({"event": "open", "label": "chat"})
        chat.send("hello from aiortc")
        chat.send(bytes([0, 1, 2, 255]))

    await pc.setLocalDescription(await pc.createOffer())
    emit({"type": "offer", "sdp": pc.localDescription.sdp})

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
