#!/usr/bin/python3
"""Levels, bursts and echo paths of the echo canceller's test signals.

Usage: aec_signals.py OUT   (make_aec_signals.sh runs it after espeak-ng
and sox have written OUT/raw_*_{16000,48000}.s16, and it removes those)

Writes, for RATE 16000 and 48000, 14 s of little-endian int16 mono each:
  far_speech_RATE.s16    voice A from 0.2 s, peak -6 dBFS
  far_pink_RATE.s16      pink-noise bursts, 0.6 s on and 0.4 s off from
                         0.2 s, 10 ms raised-cosine ramps, -20 dBFS RMS
                         inside a burst
  echo_FAR_PATH_RATE.s16 each far end (speech, pink) through each path
  near_RATE.s16          voice B from 5 s to about 11 s (double talk), peak
                         -12 dBFS
  background_RATE.s16    pink noise at -50 dBFS RMS over the whole file
  path_PATH_RATE.f32     the impulse responses (float32)
and manifest.txt, one line per signal ("signal NAME RATE SAMPLES RMS_DBFS
PEAK_DBFS") and per path ("path NAME DELAY_MS GAIN_DB TAIL_MS"). dBFS is
relative to 32768. The paths:
  d8, d60, d150  pure delays of 8, 60 and 150 ms at -10 dB;
  tail30         the 8 ms delay followed by a 30 ms exponential tail that
                 decays by 60 dB, with seeded random signs and a quarter of
                 the direct tap's energy (-6 dB); the whole response's
                 energy is -10 dB (the direct tap -10.97 dB).
The capture of a test is an echo plus the background (plus the near end for
double talk); the tests mix them themselves.
"""
import os
import sys

import numpy as np

RATES = (16000, 48000)
SECONDS = 14.0
PATHS = (("d8", 8.0, 0.0), ("d60", 60.0, 0.0), ("d150", 150.0, 0.0),
         ("tail30", 8.0, 30.0))
PATH_GAIN_DB = -10.0


def db_to_amplitude(db):
    return 10.0 ** (db / 20.0)


def read_s16(path):
    return np.fromfile(path, dtype="<i2").astype(np.float64)


def write_s16(path, x):
    np.clip(np.round(x), -32768, 32767).astype("<i2").tofile(path)


def fit(x, start, length):
    out = np.zeros(length)
    n = min(len(x), length - start)
    out[start:start + n] = x[:n]
    return out


def rms_dbfs(x):
    return 20 * np.log10(max(np.sqrt(np.mean(x ** 2)), 1e-9) / 32768.0)


def peak_dbfs(x):
    return 20 * np.log10(max(np.max(np.abs(x)), 1e-9) / 32768.0)


def bursts(noise, rate):
    n = len(noise)
    t = np.arange(n) / rate - 0.2
    gate = ((t >= 0) & (np.mod(t, 1.0) < 0.6)).astype(np.float64)
    ramp = int(0.01 * rate)
    shape = 0.5 - 0.5 * np.cos(np.pi * np.arange(ramp) / ramp)
    # Raised-cosine edges on every switch of the gate.
    edges = np.flatnonzero(np.diff(gate)) + 1
    for e in edges:
        if gate[e] > 0:
            gate[e:e + ramp] = shape[:len(gate[e:e + ramp])]
        else:
            seg = gate[max(e - ramp, 0):e]
            gate[max(e - ramp, 0):e] = shape[::-1][-len(seg):]
    on = gate >= 1.0
    scale = db_to_amplitude(-20.0) * 32768.0 / np.sqrt(np.mean(noise[on] ** 2))
    return noise * gate * scale


def impulse_response(rate, delay_ms, tail_ms, rng):
    d = int(round(delay_ms * rate / 1000.0))
    tail = int(round(tail_ms * rate / 1000.0))
    h = np.zeros(d + tail + 1)
    h[d] = 1.0
    if tail > 0:
        n = np.arange(1, tail + 1)
        decay = np.exp(-n * np.log(1000.0) / tail)
        signs = rng.choice((-1.0, 1.0), size=tail)
        h[d + 1:] = decay * signs * np.sqrt(0.25 / np.sum(decay ** 2))
    return h * db_to_amplitude(PATH_GAIN_DB) / np.sqrt(np.sum(h ** 2))


def convolve(x, h):
    n = 1
    while n < len(x) + len(h):
        n *= 2
    y = np.fft.irfft(np.fft.rfft(x, n) * np.fft.rfft(h, n), n)
    return y[:len(x)]


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(37078)
    manifest = []

    def emit(name, rate, x):
        write_s16(os.path.join(out, name + ".s16"), x)
        manifest.append("signal %s %d %d %.2f %.2f" % (
            name, rate, len(x), rms_dbfs(x), peak_dbfs(x)))

    for name, delay, tail in PATHS:
        manifest.append("path %s %g %g %g" % (name, delay, PATH_GAIN_DB, tail))
    for rate in RATES:
        length = int(SECONDS * rate)
        raw = {k: read_s16(os.path.join(out, "raw_%s_%d.s16" % (k, rate)))
               for k in ("voice_a", "voice_b", "pink", "background")}
        a = fit(raw["voice_a"], int(0.2 * rate), length)
        far = {"speech": a * db_to_amplitude(-6.0) * 32768.0 /
               np.max(np.abs(a)),
               "pink": bursts(fit(raw["pink"], 0, length), rate)}
        b = fit(raw["voice_b"], int(5.0 * rate), length)
        near = b * db_to_amplitude(-12.0) * 32768.0 / np.max(np.abs(b))
        bg = fit(raw["background"], 0, length)
        bg *= db_to_amplitude(-50.0) * 32768.0 / np.sqrt(np.mean(bg ** 2))
        for kind in ("speech", "pink"):
            # The echo is made from the far end as stored (int16).
            far[kind] = np.clip(np.round(far[kind]), -32768, 32767)
            emit("far_%s_%d" % (kind, rate), rate, far[kind])
        emit("near_%d" % rate, rate, near)
        emit("background_%d" % rate, rate, bg)
        path_rng = np.random.default_rng(rng.integers(1 << 31))
        for name, delay, tail in PATHS:
            h = impulse_response(rate, delay, tail, path_rng)
            h.astype("<f4").tofile(
                os.path.join(out, "path_%s_%d.f32" % (name, rate)))
            for kind in ("speech", "pink"):
                emit("echo_%s_%s_%d" % (kind, name, rate), rate,
                     convolve(far[kind], h))
        for k in raw:
            os.remove(os.path.join(out, "raw_%s_%d.s16" % (k, rate)))
    with open(os.path.join(out, "manifest.txt"), "w") as m:
        m.write("\n".join(manifest) + "\n")


if __name__ == "__main__":
    main()
