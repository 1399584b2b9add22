#!/usr/bin/python3
"""numpy model of the neural speech model (voice/vad/speech_net_model) and of
the mel filter bank it maps spectra with (voice/aec/live/mel_filter_bank).

  speech_net_model.py table OUT SEED
      Writes a weight table file of the model's own format ("VSNW", version 1,
      then 16,332 int8 values) filled from a seeded random generator.
  speech_net_model.py run TABLE OUTDIR
      Runs the model on 60 seeded power spectra at level 0 and at level 3 and
      writes (little-endian float32 unless said):
        mel.f32        (bin, band, weight) of every weight of the 16 kHz bank
        spectra.f32    60 x 257 power spectra
        level0.f32     the speech probabilities at level 0
        level3.f32     the speech probabilities at level 3
        secondary3.f32 the secondary output after each frame at level 3
        ran3.u8        1 where the secondary path ran

The arithmetic is float32 in the model's order, so the C++ results agree to
about 1e-6.
"""
import math
import os
import struct
import sys

import numpy as np

f32 = np.float32
LAYERS = [  # (gru, inputs, neurons, activation)
    (True, 64, 32, 0), (True, 16, 12, 0), (True, 6, 4, 0), (False, 4, 1, 1),
    (True, 48, 24, 0), (True, 12, 6, 0), (False, 6, 1, 1)]
VALUE_COUNT = 16332


def layer_values(gru, m, n):
    return 3 * n + 3 * n + 3 * n * m + 3 * n * n if gru else n + n * m


def write_table(path, seed):
    assert sum(layer_values(g, m, n) for g, m, n, _ in LAYERS) == VALUE_COUNT
    rng = np.random.default_rng(seed)
    values = rng.integers(-128, 128, VALUE_COUNT, dtype=np.int16).astype(np.int8)
    with open(path, "wb") as f:
        f.write(b"VSNW" + struct.pack("<I", 1) + values.tobytes())


def read_table(path):
    data = open(path, "rb").read()
    assert data[:4] == b"VSNW" and len(data) == 8 + VALUE_COUNT
    v = np.frombuffer(data[8:], dtype=np.int8).astype(f32)
    layers, p = [], 0
    for gru, m, n, act in LAYERS:
        if gru:
            layers.append(dict(
                bias=v[p:p + 3 * n], rbias=v[p + 3 * n:p + 6 * n],
                win=v[p + 6 * n:p + 6 * n + 3 * n * m].reshape(3, n, m),
                urec=v[p + 6 * n + 3 * n * m:p + layer_values(True, m, n)]
                .reshape(3, n, n), m=m, n=n, act=act))
        else:
            layers.append(dict(bias=v[p:p + n],
                               w=v[p + n:p + n + n * m].reshape(n, m),
                               m=m, n=n, act=act))
        p += layer_values(gru, m, n)
    return layers


# Mel filter bank: Slaney scale, triangles in Hz, Slaney normalisation.
def hz_to_mel(f):
    f = f32(f)
    if f < 1000:
        return f32(f / f32(66.666664))
    return f32(math.log(float(f) / 1000.0) / float(f32(0.068751775)) +
               float(f32(15.000001)))


def mel_to_hz(m):
    m = f32(m)
    if m < f32(15.000001):
        return f32(m * f32(66.666664))
    return f32(1000.0 * math.exp((float(m) - float(f32(15.000001))) *
                                 float(f32(0.068751775))))


def mel_weights(rate=16000, fft=512, bands=64, fmin=0.0, fmax=8000.0):
    bins = fft // 2 + 1
    s = f32(rate * 0.5 / (fft // 2))
    lo, hi = hz_to_mel(fmin), hz_to_mel(fmax)
    step = f32((hi - lo) / f32(bands + 1))
    edges = [mel_to_hz(f32(f32(j) * step + lo)) for j in range(bands + 2)]
    freqs = [f32(f32(k) * s) for k in range(bins)]
    out = []
    for k in range(bins):
        for b in range(bands):
            lower = f32((freqs[k] - edges[b]) / f32(edges[b + 1] - edges[b]))
            upper = f32((edges[b + 2] - freqs[k]) / f32(edges[b + 2] - edges[b + 1]))
            w = f32(max(f32(0), min(lower, upper)))
            w = f32(w * f32(f32(2) / f32(edges[b + 2] - edges[b])))
            if abs(w) > 1e-8:
                out.append((k, b, w))
    return out


TANH = np.array([round(math.tanh(i / 25.0), 6) for i in range(201)], dtype=f32)


def tanh_approx(x):
    x = f32(x)
    if not x < 8:
        return f32(1)
    if not x > -8:
        return f32(-1)
    a = f32(abs(x))
    i = int(math.floor(f32(f32(25) * a + f32(0.5))))
    d = f32(a - f32(f32(0.04) * f32(i)))
    y = TANH[i]
    r = f32(y + f32(f32(d * f32(f32(1) - y * y)) * f32(f32(1) - y * d)))
    return -r if x < 0 else r


def sigmoid_approx(x):
    h = f32(f32(0.5) * f32(x))
    if not h < 8:
        return f32(1)
    if not h > -8:
        return f32(0)
    return f32(f32(0.5) + f32(0.5) * tanh_approx(h))


def act(v, code):
    if code == 0:
        return np.array([tanh_approx(x) for x in v], dtype=f32)
    if code == 1:
        return np.array([sigmoid_approx(x) for x in v], dtype=f32)
    if code == 2:
        return np.maximum(v, f32(0)).astype(f32)
    return v


S = f32(1.0 / 256.0)


def gru(L, h, x):
    x = np.asarray(x, f32)
    h = np.asarray(h, f32)
    n = L["n"]
    r = act(S * (L["bias"][:n] + L["rbias"][:n] + L["win"][0] @ x +
                 L["urec"][0] @ h), 1)
    z = act(S * (L["bias"][n:2 * n] + L["rbias"][n:2 * n] + L["win"][1] @ x +
                 L["urec"][1] @ h), 1)
    c = act(S * (L["bias"][2 * n:] + L["win"][2] @ x +
                 r * (L["rbias"][2 * n:] + L["urec"][2] @ h)), L["act"])
    return (z * h + (f32(1) - z) * c).astype(f32)


def dense(L, x):
    return act(S * (L["bias"] + L["w"] @ np.asarray(x, f32)), L["act"])


def pairmax(v):
    v = np.asarray(v, f32)
    return np.maximum(v[0::2], v[1::2])


class Model:
    def __init__(self, layers, mapping):
        self.L = layers
        self.mapping = mapping
        self.a, self.b, self.c = (np.zeros(n, f32) for n in (32, 12, 4))
        self.e, self.f = np.zeros(24, f32), np.zeros(6, f32)
        self.m, self.q = np.zeros(64, f32), np.zeros(64, f32)
        self.count = 0
        self.secondary = f32(0)
        self.ran = False

    def frame(self, power, level):
        mag = np.sqrt(np.asarray(power, f32)).astype(f32)
        feat = np.zeros(64, f32)
        for k, b, w in self.mapping:
            feat[b] = f32(feat[b] + f32(mag[k] * w))
        feat = (feat * f32(2.0 ** -15)).astype(f32)
        alpha = f32(0.904837) if self.count < 10 else f32(0.996672)
        one = f32(1) - alpha
        for i in range(64):
            x = feat[i]
            if self.count == 0:
                self.m[i], self.q[i] = x, f32(x * x)
            self.m[i] = f32(alpha * self.m[i] + f32(one * x))
            self.q[i] = f32(alpha * self.q[i] + f32(f32(one * x) * x))
            v = f32(self.q[i] - f32(self.m[i] * self.m[i]))
            if v < f32(1e-12):
                v = f32(1e-4)
            feat[i] = f32(f32(x - self.m[i]) / f32(math.sqrt(v)))
        if self.count < 10:
            self.count += 1
        La, Lb, Lc, Ld, Le, Lf, Lg = self.L
        self.a = gru(La, self.a, feat)
        self.b = gru(Lb, self.b, pairmax(self.a))
        self.c = gru(Lc, self.c, pairmax(self.b))
        p = dense(Ld, self.c)[0]
        self.ran = False
        if level == 3 and np.any(np.abs(feat) > 1e-6) and p < 0.5:
            q = np.concatenate([self.a, feat])
            self.e = gru(Le, self.e, pairmax(q))
            self.f = gru(Lf, self.f, pairmax(self.e))
            self.secondary = dense(Lg, self.f)[0]
            self.ran = True
        return p


def run(table, out):
    layers = read_table(table)
    mapping = mel_weights()
    rng = np.random.default_rng(76122)
    frames = 60
    # Loud and quiet stretches with a coloured spectrum, so that both the
    # primary output and the secondary path move.
    tilt = np.linspace(1.0, 0.05, 257)
    spectra = []
    for t in range(frames):
        loud = 3000.0 if (t // 7) % 2 == 0 else 80.0
        amp = loud * tilt * rng.uniform(0.2, 1.8, 257)
        spectra.append((amp * amp).astype(f32))
    spectra = np.array(spectra, f32)
    results = {}
    for level in (0, 3):
        model = Model(layers, mapping)
        probs, sec, ran = [], [], []
        for t in range(frames):
            probs.append(model.frame(spectra[t], level))
            sec.append(model.secondary)
            ran.append(1 if model.ran else 0)
        results[level] = (probs, sec, ran)
    np.array([(k, b, w) for k, b, w in mapping], "<f4").tofile(
        os.path.join(out, "mel.f32"))
    spectra.astype("<f4").tofile(os.path.join(out, "spectra.f32"))
    np.array(results[0][0], "<f4").tofile(os.path.join(out, "level0.f32"))
    np.array(results[3][0], "<f4").tofile(os.path.join(out, "level3.f32"))
    np.array(results[3][1], "<f4").tofile(os.path.join(out, "secondary3.f32"))
    np.array(results[3][2], np.uint8).tofile(os.path.join(out, "ran3.u8"))
    print("secondary path ran on %d of %d frames" % (sum(results[3][2]), frames))


def main():
    if sys.argv[1] == "table":
        write_table(sys.argv[2], int(sys.argv[3]))
    elif sys.argv[1] == "run":
        run(sys.argv[2], sys.argv[3])
    else:
        sys.exit("unknown command " + sys.argv[1])


if __name__ == "__main__":
    main()
