#!/usr/bin/python3
"""SRTP oracle for the SRTP session tests.

Reads commands from standard input, one per line, and prints one line of
hex (or "ERR <reason>") per command:

  check                                  checks the oracle itself against the
                                         RFC 3711 B.3 key derivation and the
                                         RFC 7714 AEAD_AES_128_GCM vectors
  protect_rtp   SUITE MASTER PACKET ROC  SRTP packet built from RFC 3711 /
                                         RFC 7714 with python3-cryptography
  protect_rtcp  SUITE MASTER PACKET IDX  SRTCP packet (E flag set)
  lib_protect_rtp    SUITE MASTER PACKET...   pylibsrtp protects (outbound)
  lib_protect_rtcp   SUITE MASTER PACKET...
  lib_unprotect_rtp  SUITE MASTER PACKET...   pylibsrtp unprotects (inbound);
  lib_unprotect_rtcp SUITE MASTER PACKET...   one output word per packet

SUITE is the suite number (1, 2, 7, 8); MASTER is hex of master key and
salt; packets are hex.
"""
import hashlib
import hmac
import struct
import sys

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms, modes
from cryptography.hazmat.primitives.ciphers.aead import AESGCM

SUITES = {
    # number: (key length, salt length, RTP tag, RTCP tag, gcm)
    1: (16, 14, 10, 10, False),
    2: (16, 14, 4, 10, False),
    7: (16, 12, 16, 16, True),
    8: (32, 12, 16, 16, True),
}


def aes_ctr(key, iv16, data):
    enc = Cipher(algorithms.AES(key), modes.CTR(iv16)).encryptor()
    return enc.update(data) + enc.finalize()


def kdf(master_key, master_salt, label, length):
    """RFC 3711 4.3 with a key derivation rate of 0."""
    salt = master_salt.ljust(14, b"\0")
    x = bytearray(salt)
    x[7] ^= label
    iv = bytes(x) + b"\0\0"
    return aes_ctr(master_key, iv, b"\0" * length)


def session_keys(suite, master, rtcp):
    key_len, salt_len = SUITES[suite][0], SUITES[suite][1]
    mk, ms = master[:key_len], master[key_len:key_len + salt_len]
    base = 3 if rtcp else 0
    return (kdf(mk, ms, base + 0, key_len), kdf(mk, ms, base + 1, 20),
            kdf(mk, ms, base + 2, salt_len))


def rtp_header_length(pkt):
    cc = pkt[0] & 0x0F
    n = 12 + 4 * cc
    if pkt[0] & 0x10:
        ext_words = struct.unpack("!H", pkt[n + 2:n + 4])[0]
        n += 4 + 4 * ext_words
    return n


def protect_rtp(suite, master, pkt, roc):
    key_len, salt_len, tag, _, gcm = SUITES[suite]
    ek, ak, salt = session_keys(suite, master, False)
    hl = rtp_header_length(pkt)
    hdr, payload = pkt[:hl], pkt[hl:]
    ssrc = pkt[8:12]
    seq = struct.unpack("!H", pkt[2:4])[0]
    index = (roc << 16) | seq
    if gcm:
        iv = bytes(a ^ b for a, b in zip(
            salt, b"\0\0" + ssrc + struct.pack("!IH", roc, seq)))
        return hdr + AESGCM(ek).encrypt(iv, payload, hdr)
    iv = int.from_bytes(salt, "big") << 16
    iv ^= int.from_bytes(ssrc, "big") << 64
    iv ^= index << 16
    body = hdr + aes_ctr(ek, iv.to_bytes(16, "big"), payload)
    mac = hmac.new(ak, body + struct.pack("!I", roc), hashlib.sha1).digest()
    return body + mac[:tag]


def protect_rtcp(suite, master, pkt, idx):
    _, _, _, tag, gcm = SUITES[suite]
    ek, ak, salt = session_keys(suite, master, True)
    ssrc = pkt[4:8]
    eidx = struct.pack("!I", 0x80000000 | idx)
    if gcm:
        iv = bytes(a ^ b for a, b in zip(
            salt, b"\0\0" + ssrc + b"\0\0" + struct.pack("!I", idx)))
        return pkt[:8] + AESGCM(ek).encrypt(iv, pkt[8:], pkt[:8] + eidx) + eidx
    iv = int.from_bytes(salt, "big") << 16
    iv ^= int.from_bytes(ssrc, "big") << 64
    iv ^= idx << 16
    body = pkt[:8] + aes_ctr(ek, iv.to_bytes(16, "big"), pkt[8:]) + eidx
    return body + hmac.new(ak, body, hashlib.sha1).digest()[:tag]


def check():
    # RFC 3711 B.3.
    mk = bytes.fromhex("E1F97A0D3E018BE0D64FA32C06DE4139")
    ms = bytes.fromhex("0EC675AD498AFEEBB6960B3AABE6")
    assert kdf(mk, ms, 0, 16).hex() == "c61e7a93744f39ee10734afe3ff7a087"
    assert kdf(mk, ms, 2, 14).hex() == "30cbbc08863d8c85d49db34a9ae1"
    assert kdf(mk, ms, 1, 20).hex() == \
        "cebe321f6ff7716b6fd4ab49af256a156d38baa4"
    # RFC 7714 16.1.1 / 17.1.1 with their session key and salt.
    key = bytes(range(16))
    salt = bytes.fromhex("517569642070726f2071756f")
    rtp = bytes.fromhex(
        "8040f17b8041f8d35501a0b2" +
        b"Gallia est omnis divisa in partes tres".hex())
    iv = bytes(a ^ b for a, b in zip(salt, b"\0\0" + rtp[8:12] +
                                     b"\0\0\0\0" + rtp[2:4]))
    out = rtp[:12] + AESGCM(key).encrypt(iv, rtp[12:], rtp[:12])
    assert out.hex() == (
        "8040f17b8041f8d35501a0b2f24de3a3fb34de6cacba861c9d7e4bcabe633bd5"
        "0d294e6f42a5f47a51c7d19b36de3adf8833899d7f27beb16a9152cf765ee439"
        "0cce"), out.hex()
    rtcp = bytes.fromhex("81c8000d4d6172734e5450314e545032525450200000042a"
                         "0000e9304c756e61" + "deadbeef" * 5)
    eidx = bytes.fromhex("800005d4")
    iv = bytes(a ^ b for a, b in zip(salt, b"\0\0" + rtcp[4:8] +
                                     b"\0\0\0\0\x05\xd4"))
    out = rtcp[:8] + AESGCM(key).encrypt(iv, rtcp[8:], rtcp[:8] + eidx) + eidx
    assert out.hex() == (
        "81c8000d4d61727363e94885dcdab67ca727d7662f6b7e997ff5c0f76c06f32d"
        "c676a5f1730d6fda4ce09b4686303ded0bb9275bc84aa45896cf4d2fc5abf872"
        "45d9eade800005d4"), out.hex()
    return "ok"


def lib_policy(suite, master, outbound):
    from pylibsrtp import Policy
    profiles = {
        1: Policy.SRTP_PROFILE_AES128_CM_SHA1_80,
        2: Policy.SRTP_PROFILE_AES128_CM_SHA1_32,
        7: Policy.SRTP_PROFILE_AEAD_AES_128_GCM,
        8: Policy.SRTP_PROFILE_AEAD_AES_256_GCM,
    }
    return Policy(key=master,
                  ssrc_type=(Policy.SSRC_ANY_OUTBOUND if outbound
                             else Policy.SSRC_ANY_INBOUND),
                  srtp_profile=profiles[suite])


def lib_run(op, suite, master, packets):
    from pylibsrtp import Error, Session
    session = Session(policy=lib_policy(suite, master, "unprotect" not in op))
    out = []
    for p in packets:
        try:
            if op == "lib_protect_rtp":
                out.append(session.protect(p).hex())
            elif op == "lib_protect_rtcp":
                out.append(session.protect_rtcp(p).hex())
            elif op == "lib_unprotect_rtp":
                out.append(session.unprotect(p).hex())
            else:
                out.append(session.unprotect_rtcp(p).hex())
        except Error as e:
            out.append("ERR:" + str(e).replace(" ", "_"))
    return " ".join(out)


def main():
    for line in sys.stdin:
        words = line.split()
        if not words:
            continue
        try:
            op = words[0]
            if op == "check":
                print(check())
                continue
            suite, master = int(words[1]), bytes.fromhex(words[2])
            if op == "protect_rtp":
                print(protect_rtp(suite, master, bytes.fromhex(words[3]),
                                  int(words[4])).hex())
            elif op == "protect_rtcp":
                print(protect_rtcp(suite, master, bytes.fromhex(words[3]),
                                   int(words[4])).hex())
            elif op.startswith("lib_"):
                print(lib_run(op, suite, master,
                              [bytes.fromhex(w) for w in words[3:]]))
            else:
                print("ERR unknown command")
        except Exception as e:  # reported to the test as a line
            print("ERR " + repr(e).replace("\n", " "))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
