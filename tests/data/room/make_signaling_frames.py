#!/usr/bin/python3
"""Makes the signaling frame fixtures of tests/room/signaling_frame_codec_test.

Each frame is built here independently of the codec: the payload is the
bracket form ["name",body] (or the bare body of "rtm"), compressed with
zlib.compress at its default level, then encrypted by `openssl enc` in
AES-128-CTR or AES-256-CTR mode with -K the key and -iv the 8 nonce octets
(little-endian, as in the frame) written twice. The header, the LEB128 id and
the nonce are laid out by hand.

Writes <case>.frame files and signaling_frames.json (the message of every
frame) next to this script. Run from anywhere: /usr/bin/python3 make_signaling_frames.py
"""
import base64
import json
import os
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))

SDP = (
    "v=0\r\no=- 4611731400430051336 2 IN IP4 127.0.0.1\r\ns=-\r\nt=0 0\r\n"
    "a=group:BUNDLE 0 1\r\na=msid-semantic: WMS stream\r\n"
    "m=audio 9 UDP/TLS/RTP/SAVPF 111 103\r\nc=IN IP4 0.0.0.0\r\n"
    "a=rtcp:9 IN IP4 0.0.0.0\r\na=ice-ufrag:Fq3b\r\n"
    "a=ice-pwd:f0SXUKuoOz4d6YkzQe2xCkDw\r\na=fingerprint:sha-256 "
    "7B:52:98:C7:1B:3D:41:C0:0C:38:33:94:29:2E:A5:2F:EF:50:62:81:0A:5C:73:11:"
    "95:36:21:4A:49:C4:21:37\r\na=setup:actpass\r\na=mid:0\r\na=sendonly\r\n"
    "a=rtpmap:111 opus/48000/2\r\na=fmtp:111 minptime=10;useinbandfec=1\r\n"
    "m=video 9 UDP/TLS/RTP/SAVPF 96 97\r\nc=IN IP4 0.0.0.0\r\n"
    "a=mid:1\r\na=sendonly\r\na=rtpmap:96 H264/90000\r\n"
    "a=fmtp:96 level-asymmetry-allowed=1;packetization-mode=1;"
    "profile-level-id=42e01f\r\na=ssrc:1001 cname:corvane\r\n")


def json_text(obj):
    # The senders' compact JSON followed by one line feed.
    return json.dumps(obj, separators=(",", ":")) + "\n"


def varint(value):
    out = bytearray()
    while True:
        octet = value & 0x7F
        value >>= 7
        if value:
            out.append(octet | 0x80)
        else:
            out.append(octet)
            return bytes(out)


def openssl_ctr(key, nonce_octets, plain):
    cipher = "-aes-128-ctr" if len(key) == 16 else "-aes-256-ctr"
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "in")
        dst = os.path.join(tmp, "out")
        with open(src, "wb") as f:
            f.write(plain)
        subprocess.run(["openssl", "enc", cipher, "-K", key.hex(), "-iv",
                        (nonce_octets + nonce_octets).hex(), "-in", src,
                        "-out", dst], check=True)
        with open(dst, "rb") as f:
            return f.read()


def make_frame(case):
    header = 0x0002
    if case["compressed"]:
        header |= 0x0010
    if case["encrypted"]:
        header |= 0x0020
    if 2 <= case["category"] <= 6:
        header |= (case["category"] - 1) << 10
    if case["ack_wanted"]:
        header |= 0x0100
    if case["has_id"]:
        header |= 0x0200
    out = struct.pack("<H", header)
    if case["ack_wanted"] or case["has_id"]:
        out += varint(case["id"])
    body = case["body"].encode("utf-8")
    if case["name"] == "rtm":
        payload = body
    elif case["name"]:
        payload = b'["' + case["name"].encode("utf-8") + b'",' + body + b"]"
    else:
        payload = b"[" + body + b"]"
    if case["compressed"]:
        payload = zlib.compress(payload)
    if case["encrypted"]:
        nonce = struct.pack("<q", case["nonce"])
        key = base64.b64decode(case["key"], validate=True)
        key = key[:32] if len(key) >= 32 else key[:16]
        payload = openssl_ctr(key, nonce, payload)
        out += nonce
    return out + payload


def b64(octets):
    return base64.b64encode(bytes(octets)).decode("ascii")


KEY16 = b64(range(0x10, 0x20))
KEY28 = b64(range(0x40, 0x5C))
KEY32 = b64(range(0xA0, 0xC0))

CASES = [
    # Plain room request asking for an acknowledgement.
    dict(case="join_plain", category=1, compressed=False, encrypted=False,
         ack_wanted=True, has_id=False, id=7, name="joinRoom",
         body=json_text({"roomId": "room-1", "sessionId": "s-1",
                         "elapse": 12}), encode=True),
    # Acknowledgement: compressed, answers id 300 (two varint octets).
    dict(case="ack_zlib", category=1, compressed=True, encrypted=False,
         ack_wanted=False, has_id=True, id=300, name="joinRoom-res",
         body=json_text({"messageId": "m-9", "roomId": "room-1",
                         "sessionId": "s-1"}), encode=True),
    # Publish request with SDP: zlib then AES-128-CTR.
    dict(case="publish_zlib_aes128", category=1, compressed=True,
         encrypted=True, ack_wanted=True, has_id=False, id=128,
         name="publish", key=KEY16, nonce=1765944000123,
         body=json_text({"roomId": "room-1", "sessionId": "s-1",
                         "sdp": SDP, "type": "offer"}), encode=True),
    # Login: category 5, AES-256 key, the largest id a receiver accepts.
    dict(case="login_zlib_aes256", category=5, compressed=True,
         encrypted=True, ack_wanted=True, has_id=False, id=4294967295,
         name="login", key=KEY32, nonce=1765944000124,
         body=json_text({"Token": "t", "timestamp": 1765944000,
                         "loginSessionId": "l-1"}), encode=True),
    # Message outside rooms: bare body, key of 28 octets (first 16 used).
    dict(case="rtm_aes128_key28", category=6, compressed=False,
         encrypted=True, ack_wanted=False, has_id=False, id=0, name="rtm",
         key=KEY28, nonce=1765944000125, body="[raw body, not bracketed]",
         encode=True),
    # Counter carry: nonce octets FF..FF 7F, so the low 64-bit half of the
    # counter wraps into the high half after 129 blocks.
    dict(case="carry_aes128", category=3, compressed=False, encrypted=True,
         ack_wanted=False, has_id=False, id=0, name="NBRMediaMsg",
         key=KEY16, nonce=0x7FFFFFFFFFFFFFFF,
         body=json_text({"pad": "".join(chr(0x41 + (i * 7) % 26)
                                        for i in range(3000))}),
         encode=True),
    # Nonce octets all FF: the whole 128-bit counter wraps after one block.
    # A sender never picks a negative nonce, so this one is decoded only.
    dict(case="wrap_aes256", category=1, compressed=False, encrypted=True,
         ack_wanted=False, has_id=False, id=0, name="onAddStream",
         key=KEY32, nonce=-1,
         body=json_text({"streams": ["a" * 40, "b" * 40]}), encode=False),
    # Inflates to more than the initial 64 KiB buffer.
    dict(case="p2p_large_zlib", category=2, compressed=True, encrypted=False,
         ack_wanted=False, has_id=False, id=0, name="p2p",
         body_fill=dict(before='{"msg":"', char="x", count=150000,
                        after='"}\n'), encode=True),
]


def expand_body(case):
    fill = case.get("body_fill")
    if fill:
        case["body"] = (fill["before"] + fill["char"] * fill["count"] +
                        fill["after"])


def main():
    manifest = []
    for case in CASES:
        expand_body(case)
        frame = make_frame(case)
        with open(os.path.join(HERE, case["case"] + ".frame"), "wb") as f:
            f.write(frame)
        entry = dict(case)
        if "body_fill" in entry:
            # The test rebuilds the long body from its description.
            del entry["body"]
        entry.setdefault("key", "")
        entry.setdefault("nonce", 0)
        manifest.append(entry)
    with open(os.path.join(HERE, "signaling_frames.json"), "w") as f:
        json.dump(manifest, f, indent=1)
        f.write("\n")


if __name__ == "__main__":
    main()
