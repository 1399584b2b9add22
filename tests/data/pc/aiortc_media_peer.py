#!/usr/bin/python3
"""An aiortc audio peer on 127.0.0.1 for the media transport end-to-end test.

Usage: aiortc_media_peer.py FRAMES

Talks JSON, one object a line: prints {"type": "offer", "sdp": ...} (one
sendrecv audio section, host candidate 127.0.0.1 only, no STUN server), then
reads {"type": "answer", "sdp": ...} from stdin. From then on it prints
  {"event": "state", "state": S}        each connection state change
  {"event": "received", "frames": N,    once FRAMES decoded audio frames with
   "peak": P, "rate": R}                 sound arrived (P: largest sample)
  {"event": "error", "text": T}         when anything goes wrong
and sends its own audio (silence, PCMU when the answer picks it) until stdin
closes or reads {"type": "bye"}; 60 s at most.
"""
import array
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
from aiortc.mediastreams import AudioStreamTrack, MediaStreamError  # noqa: E402


def emit(obj):
    print(json.dumps(obj), flush=True)


async def count_frames(track, wanted):
    frames = 0
    peak = 0
    reported = False
    while True:
        try:
            frame = await track.recv()
        except MediaStreamError:
            return
        samples = frame.samples * len(frame.layout.channels)
        data = array.array("h", bytes(frame.planes[0])[: 2 * samples])
        loudest = max((abs(s) for s in data), default=0)
        if loudest == 0:
            continue
        frames += 1
        peak = max(peak, loudest)
        if frames >= wanted and not reported:
            reported = True
            emit({"event": "received", "frames": frames, "peak": peak,
                  "rate": frame.sample_rate})


async def main():
    wanted = int(sys.argv[1])
    loop = asyncio.get_running_loop()
    pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
    tasks = []

    @pc.on("connectionstatechange")
    def on_state():
        emit({"event": "state", "state": pc.connectionState})

    @pc.on("track")
    def on_track(track):
        if track.kind == "audio":
            tasks.append(asyncio.ensure_future(count_frames(track, wanted)))

    pc.addTrack(AudioStreamTrack())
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
    for task in tasks:
        task.cancel()
    await pc.close()


asyncio.run(main())
