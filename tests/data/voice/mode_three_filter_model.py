#!/usr/bin/python3
"""numpy model of the echo remover's mode-three filter
(voice/aec/aecx/mode_three_echo_filter).

Usage: mode_three_filter_model.py OUTDIR

Makes a seeded far end (random complex spectra, magnitudes about 1000) and
its echo through a two-block path at a delay of 4 blocks plus a little
noise, flags lags 2, 4 and 7 as candidates (with a few blocks of fewer or no
candidates), runs the filter in double precision and writes little-endian
files for the test. Bins 200..209 carry a 30-fold echo (capture about 900
times the render power: still adapted), bins 210..219 a 300-fold one (above
10000 times: no coherence), and bins 230..240 flip the echo's sign at block
40 (the error exceeds the capture there until the filter follows). Files:
  params.txt       lag_count blocks
  render.f32       blocks x 514 render spectra (re 0..256, im 0..256)
  render_pow.f32   blocks x 257 their powers
  capture.f32      blocks x 514 capture spectra
  capture_pow.f32  blocks x 257 their powers
  flags.i32        blocks x lag_count candidate flags (int32)
  count.i32        blocks candidate counts (int32)
  error.f32        blocks x 514 the expected E
  error_pow.f32    blocks x 257 the expected E2
  levels.f32       blocks x 2 the expected error and capture levels
"""
import os
import sys

import numpy as np

BINS = 257
PARTS = 3
HISTORY = 4
LAGS = 12
BLOCKS = 60
DELAY = 4


def make_inputs(rng):
    shape = (BLOCKS, BINS)
    x = (rng.normal(0, 1000, shape) + 1j * rng.normal(0, 1000, shape))
    k = np.arange(BINS)
    h0 = 0.5 * np.exp(-1j * 0.05 * k)
    h1 = 0.2 * np.exp(-1j * 0.11 * k)
    h0[200:210] *= 60.0
    h0[210:220] *= 600.0
    flipped = h0.copy()
    flipped[230:241] *= -1.0
    y = np.zeros(shape, complex)
    for t in range(BLOCKS):
        if t - DELAY >= 0:
            y[t] += (h0 if t < 40 else flipped) * x[t - DELAY]
        if t - DELAY - 1 >= 0:
            y[t] += h1 * x[t - DELAY - 1]
    y += rng.normal(0, 10, shape) + 1j * rng.normal(0, 10, shape)
    # Round the spectra to float32 as the test stores them.
    x = (x.real.astype(np.float32) + 1j * x.imag.astype(np.float32))
    y = (y.real.astype(np.float32) + 1j * y.imag.astype(np.float32))
    x2 = (x.real.astype(np.float32) ** 2 + x.imag.astype(np.float32) ** 2)
    y2 = (y.real.astype(np.float32) ** 2 + y.imag.astype(np.float32) ** 2)
    flags = np.zeros((BLOCKS, LAGS), np.int32)
    count = np.zeros(BLOCKS, np.int32)
    for t in range(BLOCKS):
        if t % 13 == 5:
            continue  # no candidate
        flags[t, [2, DELAY, 7]] = 1
        count[t] = 2 if t % 7 == 3 else 3
    return x, x2.astype(np.float64), y, y2.astype(np.float64), flags, count


def at(seq, t):
    return seq[t] if t >= 0 else np.zeros_like(seq[0])


class Filter:
    def __init__(self):
        self.h = np.zeros((LAGS, PARTS, BINS), complex)
        self.c = np.zeros((LAGS, PARTS, BINS), complex)
        self.p = np.zeros((LAGS, PARTS, BINS))

    def coherence(self, lag, t, x, x2, y, y2):
        sxy = sum(at(y, t - j) * np.conj(at(x, t - lag - j))
                  for j in range(HISTORY))
        sxx = sum(at(x2, t - lag - j) for j in range(HISTORY))
        syy = sum(at(y2, t - j) for j in range(HISTORY))
        band = slice(12, 72)
        c0 = (np.sum(np.abs(sxy[band]) ** 2) /
              max(np.sum(sxx[band] * syy[band]), 1e-7))
        c = np.zeros(BINS)
        if c0 < 0.7:
            return c0, c
        c[0] = c0
        ck = np.abs(sxy) ** 2 / np.maximum(sxx * syy, 1e-7)
        ck[syy > 10000 * sxx] = 0.0
        c[1:] = ck[1:]
        return c0, c

    def run(self, lag, t, x, y, c0, c):
        mu = (c - 0.65 + 0.001) * 0.3 / (1.00001 - 0.65)
        mu[mu < 0] = 0.0001
        s = np.zeros(BINS, complex)
        yt = y[t]
        for p, w in enumerate((1.0, 0.7, 0.49)):
            xp = at(x, t - lag - p)
            if c0 > 0.7:
                lam_lag = (c0 - 0.7 + 0.01) / (1.00001 - 0.7) * w
                for k in range(1, BINS):
                    if not c[k] > 0.65:
                        continue
                    e = yt[k] - s[k]
                    lam = lam_lag * mu[k]
                    self.c[lag, p, k] = (lam * e * np.conj(xp[k]) +
                                         (1 - lam) * self.c[lag, p, k])
                    self.p[lag, p, k] = (lam * abs(xp[k]) ** 2 +
                                         (1 - lam) * self.p[lag, p, k])
                    self.h[lag, p, k] = (self.c[lag, p, k] /
                                         max(self.p[lag, p, k], 1e-7))
            s[1:] += self.h[lag, p, 1:] * xp[1:]
        out = np.zeros(BINS, complex)
        out[2:255] = yt[2:255] - s[2:255]
        energy = np.sum(np.abs(yt[1:255] - s[1:255]) ** 2)
        return out, energy


def main():
    out = sys.argv[1]
    rng = np.random.default_rng(37133)
    x, x2, y, y2, flags, count = make_inputs(rng)
    f = Filter()
    errors, error_pows, levels = [], [], []
    for t in range(BLOCKS):
        e_sel = np.zeros(BINS, complex)
        best = 0.0
        n = 0
        for lag in range(LAGS):
            if n >= count[t]:
                break
            if flags[t, lag] != 1:
                continue
            c0, c = f.coherence(lag, t, x, x2, y, y2)
            cand, e = f.run(lag, t, x, y, c0, c)
            if n == 0:
                best = e + 0.1
            if e < 1.1 * best:
                best = e
                e_sel = cand
            n += 1
        e2 = np.abs(e_sel) ** 2
        over = e2 > 1.15 * y2[t]
        e_sel[over] = y[t][over]
        e2[over] = y2[t][over]
        errors.append(np.concatenate([e_sel.real, e_sel.imag]))
        error_pows.append(e2)
        levels.append([0.125 * np.sum(e2), 0.125 * np.sum(y2[t])])

    def split(z):
        return np.concatenate([z.real, z.imag], axis=1)

    with open(os.path.join(out, "params.txt"), "w") as p:
        p.write("%d %d\n" % (LAGS, BLOCKS))
    for name, arr, kind in (
            ("render.f32", split(x), "<f4"), ("render_pow.f32", x2, "<f4"),
            ("capture.f32", split(y), "<f4"), ("capture_pow.f32", y2, "<f4"),
            ("flags.i32", flags, "<i4"), ("count.i32", count, "<i4"),
            ("error.f32", np.array(errors), "<f4"),
            ("error_pow.f32", np.array(error_pows), "<f4"),
            ("levels.f32", np.array(levels), "<f4")):
        np.asarray(arr).astype(kind).tofile(os.path.join(out, name))


if __name__ == "__main__":
    main()
