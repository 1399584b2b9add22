#!/usr/bin/python3
"""Real peer of the SDP tests: python3-aiortc.

  aiortc_peer.py make <dir>    writes aiortc_offer.sdp and aiortc_answer.sdp
                               (audio, video and a data channel; host
                               candidates only, no STUN server is contacted)
  aiortc_peer.py accept <file> applies the SDP text of <file> as the remote
                               offer and prints "ACCEPTED" and the answer, or
                               "REJECTED: <reason>"
"""
import asyncio
import os
import sys

from aiortc import RTCConfiguration, RTCPeerConnection, RTCSessionDescription


def _pc():
    # No ICE servers: nothing leaves the machine.
    return RTCPeerConnection(RTCConfiguration(iceServers=[]))


async def make(directory):
    offerer = _pc()
    offerer.addTransceiver("audio", direction="sendrecv")
    offerer.addTransceiver("video", direction="sendrecv")
    offerer.createDataChannel("chat")
    await offerer.setLocalDescription(await offerer.createOffer())
    answerer = _pc()
    await answerer.setRemoteDescription(offerer.localDescription)
    await answerer.setLocalDescription(await answerer.createAnswer())
    for name, desc in (("aiortc_offer.sdp", offerer.localDescription),
                       ("aiortc_answer.sdp", answerer.localDescription)):
        with open(os.path.join(directory, name), "w", newline="") as f:
            f.write(desc.sdp)
    await offerer.close()
    await answerer.close()


async def accept(path):
    with open(path, newline="") as f:
        sdp = f.read()
    pc = _pc()
    try:
        await pc.setRemoteDescription(RTCSessionDescription(sdp=sdp, type="offer"))
        await pc.setLocalDescription(await pc.createAnswer())
        print("ACCEPTED")
        print(pc.localDescription.sdp)
    except Exception as e:  # the test reads the reason
        print("REJECTED: %s" % e)
    finally:
        await pc.close()


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("make", "accept"):
        sys.exit(__doc__)
    asyncio.run(make(sys.argv[2]) if sys.argv[1] == "make" else accept(sys.argv[2]))
