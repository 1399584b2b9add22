#!/usr/bin/python3
"""Model of the neural denoiser's frame pipeline, for the voice tests.

Usage: denoiser_frame_model.py WEIGHTS INPUT LEVEL OUT

WEIGHTS is a denoiser table file (see denoiser_net_model.py). INPUT holds
frames of 320 int16 samples: band 0 (160) then band 1 (160). For each frame,
from a fresh state, OUT receives 326 float32 values: the 160 band-0 output
samples, the 160 band-1 output samples, the activity flag, the voice
probability, the input and output energies of the frame, the pitch period
and the pitch gain.

Written from the pipeline's description in float64 with numpy's FFT:
high-pass biquad, 320-sample power-complementary windows, 22 triangular
bands, plain-decimation pitch search with the doubling check, 42 features,
the network, the pitch filter, level shaping, activity rule, overlap-add.
"""
import math
import sys

import numpy as np

sys.path.insert(0, __file__.rsplit('/', 1)[0])
import denoiser_net_model as net  # noqa: E402

N = 160
W = 320
BINS = 161
EDGES = [0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28,
         32, 36, 40]
NB = 22

HALF = np.array([math.sin(math.pi / 2 * math.sin(
    np.float32(math.pi / 2) * np.float32(i + 0.5) / np.float32(160)) ** 2)
    for i in range(N)])
DCT = np.array([[math.cos((i + 0.5) * j * math.pi / NB) *
                 (math.sqrt(0.5) if j == 0 else 1.0) for j in range(NB)]
                for i in range(NB)])


def window(x):
    x = x.copy()
    x[:N] *= HALF
    x[N:] *= HALF[::-1]
    return x


def forward(x):
    return np.fft.fft(window(x))[:BINS] / W


def band_sum(values):
    out = np.zeros(NB)
    for i in range(NB - 1):
        width = 4 * (EDGES[i + 1] - EDGES[i])
        for j in range(width):
            frac = j / width
            out[i] += (1 - frac) * values[4 * EDGES[i] + j]
            out[i + 1] += frac * values[4 * EDGES[i] + j]
    out[0] *= 2
    out[-1] *= 2
    return out


def interp(g):
    out = np.zeros(BINS)
    for i in range(NB - 1):
        width = 4 * (EDGES[i + 1] - EDGES[i])
        for j in range(width):
            frac = j / width
            out[4 * EDGES[i] + j] = (1 - frac) * g[i] + frac * g[i + 1]
    return out


def energy(x):
    return band_sum(np.abs(x) ** 2)


def correlation(x, p):
    return band_sum((x.real * p.real + x.imag * p.imag))


def pitch_filter(x, p, ex, ep, exp, g):
    r = np.zeros(NB)
    for b in range(NB):
        if exp[b] > g[b]:
            rb = 1.0
        else:
            rb = exp[b] ** 2 * (1 - g[b] ** 2) / (0.001 + g[b] ** 2 *
                                                   (1 - exp[b] ** 2))
            rb = math.sqrt(min(1.0, max(0.0, rb)))
        r[b] = rb * math.sqrt(ex[b] / (1e-8 + ep[b]))
    x = x + interp(r) * p
    new_e = energy(x)
    norm = np.sqrt(ex / (1e-8 + new_e))
    return x * interp(norm)


def find_best(xcorr, y, length, max_pitch):
    syy = 1 + np.dot(y[:length], y[:length])
    num = [-1.0, -1.0]
    den = [0.0, 0.0]
    best = [0, 1]
    for i in range(max_pitch):
        if xcorr[i] > 0:
            v = xcorr[i] * 1e-12
            n = v * v
            if n * den[1] > num[1] * syy:
                if n * den[0] > num[0] * syy:
                    num[1], den[1], best[1] = num[0], den[0], best[0]
                    num[0], den[0], best[0] = n, syy, i
                else:
                    num[1], den[1], best[1] = n, syy, i
        syy += y[i + length] ** 2 - y[i] ** 2
        syy = max(1.0, syy)
    return best


def pitch_search(x_lp, y, length, max_pitch):
    x4 = x_lp[0:length // 2:2][:length // 4]
    y4 = y[0:(length + max_pitch) // 2:2][:(length + max_pitch) // 4]
    xc = np.array([np.dot(x4[:length // 4], y4[i:i + length // 4])
                   for i in range(max_pitch // 4)])
    b = find_best(xc, y4, length // 4, max_pitch // 4)
    xc = np.zeros(max_pitch // 2)
    for i in range(max_pitch // 2):
        if abs(i - 2 * b[0]) > 2 and abs(i - 2 * b[1]) > 2:
            continue
        xc[i] = max(-1.0, np.dot(x_lp[:length // 2], y[i:i + length // 2]))
    b = find_best(xc, y, length // 2, max_pitch // 2)
    off = 0
    if 0 < b[0] < max_pitch // 2 - 1:
        a, bb, c = xc[b[0] - 1], xc[b[0]], xc[b[0] + 1]
        if c - a > 0.7 * (bb - a):
            off = 1
        elif a - c > 0.7 * (bb - c):
            off = -1
    return 2 * b[0] - off


SECOND = [0, 0, 3, 2, 3, 2, 5, 2, 3, 2, 3, 2, 5, 2, 3, 2]


def remove_doubling(d, maxp, minp, n, t0, prev_t, prev_g):
    minp0 = minp
    maxp //= 2
    minp //= 2
    t0 //= 2
    prev_t //= 2
    n //= 2
    if t0 >= maxp:
        t0 = maxp - 1
    base = maxp

    def x(i, length=n):
        return d[base + i:base + i + length]

    xx = np.dot(x(0), x(0))
    xy = np.dot(x(0), x(-t0))
    table = [xx]
    yy = xx
    for i in range(1, maxp + 1):
        yy = yy + d[base - i] ** 2 - d[base + n - i] ** 2
        table.append(max(0.0, yy))
    g0 = g = xy / math.sqrt(1 + xx * table[t0])
    best_xy, best_yy, t = xy, table[t0], t0
    for k in range(2, 16):
        t1 = (2 * t0 + k) // (2 * k)
        if t1 < minp:
            break
        if k == 2:
            t1b = t0 if t1 + t0 > maxp else t0 + t1
        else:
            t1b = (2 * SECOND[k] * t0 + k) // (2 * k)
        xy1 = 0.5 * (np.dot(x(0), x(-t1)) + np.dot(x(0), x(-t1b)))
        yy1 = 0.5 * (table[t1] + table[t1b])
        g1 = xy1 / math.sqrt(1 + xx * yy1)
        if abs(t1 - prev_t) <= 1:
            cont = prev_g
        elif abs(t1 - prev_t) <= 2 and 5 * k * k < t0:
            cont = 0.5 * prev_g
        else:
            cont = 0.0
        thresh = max(0.3, 0.7 * g0 - cont)
        if t1 < 3 * minp:
            thresh = max(0.4, 0.85 * g0 - cont)
        if g1 > thresh:
            best_xy, best_yy, t, g = xy1, yy1, t1, g1
    best_xy = max(0.0, best_xy)
    pg = 1.0 if best_yy <= best_xy else best_xy / (best_yy + 1)
    c = [np.dot(x(0), x(-(t + m - 1))) for m in range(3)]
    off = 0
    if c[2] - c[0] > 0.7 * (c[1] - c[0]):
        off = 1
    elif c[0] - c[2] > 0.7 * (c[1] - c[2]):
        off = -1
    period = max(minp0, 2 * t + off)
    return period, min(pg, g)


def bdct(v):
    return 0.30151135 * (v @ DCT)


class State:
    def __init__(self):
        self.analysis = np.zeros(N)
        self.ceps = np.zeros((8, NB))
        self.ceps_index = 0
        self.synth = np.zeros(N)
        self.pitch = np.zeros(576)
        self.last_gain = 0.0
        self.last_period = 0
        self.hp = [0.0, 0.0]
        self.s = [np.zeros(32), np.zeros(32), np.zeros(32)]


def features(st, ex, exp, period):
    f = np.zeros(42)
    c = bdct(exp)
    f[34:40] = c[:6]
    f[34] -= 1.3
    f[35] -= 0.9
    f[40] = 0.01 * (period - 300)
    lmax, follow, e = -2.0, -2.0, 0.0
    ly = np.zeros(NB)
    for b in range(NB):
        v = math.log10(ex[b] + 0.01)
        v = max(lmax - 7, max(follow - 1.5, v))
        lmax = max(lmax, v)
        follow = max(follow - 1.5, v)
        e += ex[b]
        ly[b] = v
    if e < 0.04:
        return np.zeros(42), True
    c = bdct(ly)
    c[0] -= 12
    c[1] -= 4
    i0 = st.ceps_index
    st.ceps[i0] = c
    c1 = st.ceps[(i0 - 1) % 8]
    c2 = st.ceps[(i0 - 2) % 8]
    st.ceps_index = (i0 + 1) % 8
    f[:22] = c
    f[:6] = c[:6] + c1[:6] + c2[:6]
    f[22:28] = c[:6] - c2[:6]
    f[28:34] = c[:6] - 2 * c1[:6] + c2[:6]
    var = 0.0
    for i in range(8):
        dists = [np.sum((st.ceps[i] - st.ceps[j]) ** 2)
                 for j in range(8) if j != i]
        var += min([1e15] + dists)
    f[41] = var / 8 - 2.1
    return f, False


def network(layers, st, f):
    x0 = net.dense(layers[0], f)
    st.s[0] = net.gru(layers[1], st.s[0], x0)
    vad = net.dense(layers[5], st.s[0])[0]
    st.s[1] = net.gru(layers[2], st.s[1], x0 + st.s[0])
    st.s[2] = net.gru(layers[3], st.s[2], x0 + st.s[0] + st.s[1])
    return net.dense(layers[4], st.s[2]), vad


def to_int16(v):
    return max(-32768, min(32767, int(v))) if v == v else 0


def frame(layers, st, band0, band1, level):
    gains = np.zeros(BINS)
    gains[0] = 1.0
    in_e = float(np.dot(st.analysis, st.analysis))
    x = np.array(band0, dtype=np.float64)
    hp = np.zeros(N)
    m0, m1 = st.hp
    # Single-precision constants and stored values, double-precision sums.
    a0 = float(np.float32(1.99599))
    a1 = float(np.float32(0.996))
    f32 = np.float32
    for i in range(N):
        y = float(f32(x[i] + m0))
        m0 = float(f32(m1 + (a0 * y - 2 * x[i])))
        m1 = float(f32(x[i] - a1 * y))
        hp[i] = y
    st.hp = [m0, m1]
    win = np.concatenate([st.analysis, hp])
    st.analysis = hp.copy()
    X = forward(win)
    ex = energy(X)
    st.pitch = np.concatenate([st.pitch[N:], hp])
    p = st.pitch
    d = np.zeros(288)
    d[0] = 0.5 * (0.5 * p[1] + p[0])
    for i in range(1, 288):
        d[i] = 0.5 * (0.5 * (p[2 * i - 1] + p[2 * i + 1]) + p[2 * i])
    lag = pitch_search(d[128:], d, 320, 196)
    period, pgain = remove_doubling(d, 256, 20, 320, 256 - lag,
                                    st.last_period, st.last_gain)
    st.last_period, st.last_gain = period, pgain
    P = forward(st.pitch[256 - period:256 - period + W])
    ep = energy(P)
    exp = correlation(X, P) / np.sqrt(0.001 + ex * ep)
    f, silent = features(st, ex, exp, period)
    vad = 0.0
    if not silent:
        g, vad = network(layers, st, f)
        X = pitch_filter(X, P, ex, ep, exp, g)
        gains = interp(g)
        if level >= 2:
            gains = gains * np.sin(gains * math.pi / 2)
        X = X * gains
    if silent:
        flag = 1
    else:
        s = np.sum(np.abs(X))
        gm = np.sum(gains) / BINS
        flag = 0 if s > 200 or (s > 100 and gm > 0.09) else 1
    full = np.concatenate([X, np.conj(X[1:160][::-1])])
    t = np.real(np.fft.ifft(full)) * W
    t = window(t)
    out = t[:N] + st.synth
    st.synth = t[N:].copy()
    out_e = float(np.dot(out, out))
    out16 = [to_int16(v) for v in out]
    gu = np.mean(gains[81:161])
    tu = gu
    if level == 2:
        tu = gu * math.sin(gu * math.pi / 3)
    up = [0 if level >= 3 else to_int16(v * tu) for v in band1]
    return out16, up, flag, vad, in_e, out_e, period, pgain


def main():
    layers = net.read_layers(sys.argv[1])
    data = np.fromfile(sys.argv[2], dtype='<i2').reshape(-1, 2, N)
    level = int(sys.argv[3])
    st = State()
    rows = []
    for fr in data:
        o, u, flag, vad, ie, oe, period, pg = frame(layers, st, fr[0], fr[1],
                                                    level)
        rows.append(list(o) + list(u) + [flag, vad, ie, oe, period, pg])
    np.asarray(rows, dtype=np.float32).tofile(sys.argv[4])


if __name__ == '__main__':
    main()
