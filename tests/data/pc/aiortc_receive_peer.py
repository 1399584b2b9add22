#!/usr/bin/python3
"""An aiortc peer on 127.0.0.1 that receives and decodes what we send.

Usage: aiortc_receive_peer.py KINDS AUDIO_MS VIDEO_FRAMES

KINDS is "audio", "video" or "audio,video": one recvonly section of each
kind, in that order. Talks JSON, one object a line: prints
{"type": "offer", "sdp": ...} (host candidate 127.0.0.1 only, no STUN
server), then reads {"type": "answer", "sdp": ...} from stdin. From then on
it prints
  {"event": "state", "state": S}         each connection state change
  {"event": "audio", "frequency": F,     once AUDIO_MS of sound (past the
   "rms": R, "rate": RATE,                first 200 ms of it, the codec's
   "channels": C, "ms": M}                start-up) was decoded: F is the
                                          strongest frequency of its FFT (Hz)
  {"event": "video", "numbers": [...],   once VIDEO_FRAMES pictures were
   "width": W, "height": H}               decoded: the frame number drawn in
                                          each (-1 where none could be read)
  {"event": "stats", "kind": K,          on {"type": "stats"}: the inbound
   "packetsReceived": N,                  RTP statistics of each receiver
   "packetsLost": L, "jitter": J}
  {"event": "error", "text": T}          when anything goes wrong
until stdin closes or reads {"type": "bye"}; 90 s at most.

A frame number is drawn as 16 blocks of 40x40 pixels in one row from the
top left corner, bit 15 first: white for 1, black for 0, each block read
back as the mean luma of its inner 20x20 pixels against mid-grey.
"""
import asyncio
import json
import sys

import aioice.ice


def loopback_only(use_ipv4, use_ipv6):
    # aioice leaves loopback out of its host addresses; the test runs there.
    return ["127.0.0.1"]


aioice.ice.get_host_addresses = loopback_only

import numpy  # noqa: E402
from aiortc import (  # noqa: E402 - after the address patch
    RTCConfiguration,
    RTCPeerConnection,
    RTCSessionDescription,
)
from aiortc.mediastreams import MediaStreamError  # noqa: E402

BLOCK = 40
BITS = 16
START_MS = 200


def emit(obj):
    print(json.dumps(obj), flush=True)


async def read_audio(track, wanted_ms):
    chunks = []
    rate = 0
    channels = 0
    skipped_ms = 0
    got_ms = 0
    while got_ms < wanted_ms:
        try:
            frame = await track.recv()
        except MediaStreamError:
            emit({"event": "error", "text": "audio track ended"})
            return
        rate = frame.sample_rate
        channels = len(frame.layout.channels)
        samples = numpy.frombuffer(bytes(frame.planes[0]), dtype=numpy.int16)
        samples = samples[: frame.samples * channels]
        mono = samples.reshape(-1, channels).mean(axis=1)
        ms = 1000 * frame.samples // rate
        if not numpy.any(samples):
            continue  # silence before our first packet
        if skipped_ms < START_MS:
            skipped_ms += ms
            continue
        chunks.append(mono)
        got_ms += ms
    pcm = numpy.concatenate(chunks)
    window = numpy.hanning(len(pcm))
    spectrum = numpy.abs(numpy.fft.rfft(pcm * window))
    spectrum[0] = 0
    peak = int(numpy.argmax(spectrum))
    emit({"event": "audio",
          "frequency": peak * rate / len(pcm),
          "rms": float(numpy.sqrt(numpy.mean(pcm * pcm))),
          "rate": rate, "channels": channels, "ms": got_ms})
    while True:  # keep draining so the receiver keeps decoding
        try:
            await track.recv()
        except MediaStreamError:
            return


def frame_number(luma):
    if luma.shape[0] < BLOCK or luma.shape[1] < BLOCK * BITS:
        return -1
    number = 0
    for bit in range(BITS):
        x = bit * BLOCK + BLOCK // 4
        y = BLOCK // 4
        mean = luma[y:y + BLOCK // 2, x:x + BLOCK // 2].mean()
        number = number * 2 + (1 if mean > 128 else 0)
    return number


async def read_video(track, wanted):
    numbers = []
    width = height = 0
    while len(numbers) < wanted:
        try:
            frame = await track.recv()
        except MediaStreamError:
            emit({"event": "error", "text": "video track ended"})
            return
        width, height = frame.width, frame.height
        numbers.append(frame_number(frame.to_ndarray(format="gray")))
    emit({"event": "video", "numbers": numbers, "width": width,
          "height": height})
    while True:
        try:
            await track.recv()
        except MediaStreamError:
            return


async def report_stats(pc):
    for transceiver in pc.getTransceivers():
        report = await transceiver.receiver.getStats()
        for stats in report.values():
            if stats.type == "inbound-rtp":
                emit({"event": "stats", "kind": stats.kind,
                      "packetsReceived": stats.packetsReceived,
                      "packetsLost": stats.packetsLost,
                      "jitter": stats.jitter})


async def main():
    kinds = sys.argv[1].split(",")
    audio_ms = int(sys.argv[2])
    video_frames = int(sys.argv[3])
    loop = asyncio.get_running_loop()
    pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
    tasks = []

    @pc.on("connectionstatechange")
    def on_state():
        emit({"event": "state", "state": pc.connectionState})

    @pc.on("track")
    def on_track(track):
        if track.kind == "audio":
            tasks.append(asyncio.ensure_future(read_audio(track, audio_ms)))
        elif track.kind == "video":
            tasks.append(
                asyncio.ensure_future(read_video(track, video_frames)))

    for kind in kinds:
        pc.addTransceiver(kind, direction="recvonly")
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

    async def serve():
        while True:
            text = await loop.run_in_executor(None, sys.stdin.readline)
            if not text:
                return
            kind = json.loads(text).get("type")
            if kind == "bye":
                return
            if kind == "stats":
                await report_stats(pc)

    try:
        await asyncio.wait_for(serve(), 90)
    except asyncio.TimeoutError:
        emit({"event": "error", "text": "timeout"})
    for task in tasks:
        task.cancel()
    await pc.close()


asyncio.run(main())
