#!/usr/bin/python3
"""Real peer of the offer/answer tests: python3-aiortc, on stdin and stdout.

  aiortc_negotiate.py offer <recvonly-audio: 0|1>
      Writes aiortc's offer (audio, video, optionally a second recvonly audio
      section, and a data channel), then the line "END-OFFER"; reads the
      answer text from stdin up to its end, applies it as the remote answer
      and prints "ACCEPTED" or "REJECTED: <reason>".
Host candidates only; no ICE server is contacted.
"""
import asyncio
import sys

from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription


async def offer(recvonly_audio):
    pc = RTCPeerConnection(RTCConfiguration(iceServers=[]))
    try:
        pc.addTransceiver("audio", direction="sendrecv")
        pc.addTransceiver("video", direction="sendrecv")
        if recvonly_audio:
            pc.addTransceiver("audio", direction="recvonly")
        pc.createDataChannel("chat")
        await pc.setLocalDescription(await pc.createOffer())
        sys.stdout.write(pc.localDescription.sdp)
        sys.stdout.write("\nEND-OFFER\n")
        sys.stdout.flush()
        answer = sys.stdin.read()
        try:
            await pc.setRemoteDescription(
                RTCSessionDescription(sdp=answer, type="answer"))
            print("ACCEPTED")
        except Exception as e:  # the test reads the reason
            print("REJECTED: %s" % e)
    finally:
        await pc.close()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] != "offer":
        sys.exit(__doc__)
    asyncio.run(offer(sys.argv[2] == "1"))
