#!/usr/bin/python3
"""numpy model of the three-band filter bank, written from its definition:
twelve sparse 4-tap sub-filters per direction over three input phases, a
cosine modulation table, sub-filter histories carried from frame to frame.

Usage: three_band_model.py LENGTH INPUT BANDS MERGED

INPUT holds float32 full-band samples (whole frames of LENGTH); BANDS gets
the analysis output frame by frame (band 0, 1, 2 of LENGTH / 3 each) and
MERGED the synthesis of those bands (float64 arithmetic, written as
float32).
"""
import sys

import numpy as np

PROTOTYPE = np.array([
    [-0.00047749, -0.00496888, 0.16547118, 0.00425496],
    [-0.00173287, -0.01585778, 0.14989004, 0.00994113],
    [-0.00304815, -0.02536082, 0.12154542, 0.01157993],
    [-0.00383509, -0.02982767, 0.08543175, 0.00983212],
    [-0.00346946, -0.02587886, 0.04760441, 0.00607594],
    [-0.00154717, -0.01136076, 0.01387458, 0.00186353],
    [0.00186353, 0.01387458, -0.01136076, -0.00154717],
    [0.00607594, 0.04760441, -0.02587886, -0.00346946],
    [0.00983212, 0.08543175, -0.02982767, -0.00383509],
    [0.01157993, 0.12154542, -0.02536082, -0.00304815],
    [0.00994113, 0.14989004, -0.01585778, -0.00173287],
    [0.00425496, 0.16547118, -0.00496888, -0.00047749],
], dtype=np.float32).astype(np.float64)
BANDS = 3
SPARSITY = 4
MOD = np.array([[np.float32(2 * np.cos(2 * np.pi * r * (2 * b + 1) / 12))
                 for b in range(BANDS)] for r in range(12)], dtype=np.float64)


def sparse_fir(x, r):
    """Sub-filter r over a whole signal: tap j at delay r // 3 + 4 j."""
    offset = r // 3
    y = np.zeros(len(x))
    for j in range(4):
        d = offset + SPARSITY * j
        if d < len(x):
            y[d:] += PROTOTYPE[r][j] * x[:len(x) - d]
    return y


def analysis(x):
    n = len(x) // BANDS
    bands = np.zeros((BANDS, n))
    for i in range(BANDS):
        phase = x[BANDS - 1 - i::BANDS][:n]
        for j in range(SPARSITY):
            r = i + BANDS * j
            y = sparse_fir(phase, r)
            for b in range(BANDS):
                bands[b] += MOD[r][b] * y
    return bands


def synthesis(bands):
    n = bands.shape[1]
    z = np.zeros(BANDS * n)
    for i in range(BANDS):
        for j in range(SPARSITY):
            r = i + BANDS * j
            u = sum(bands[b] * MOD[r][b] for b in range(BANDS))
            z[i::BANDS] += BANDS * sparse_fir(u, r)
    return z


def main():
    length = int(sys.argv[1])
    x = np.fromfile(sys.argv[2], dtype=np.float32).astype(np.float64)
    split = length // BANDS
    frames = len(x) // length
    bands = analysis(x[:frames * length])
    merged = synthesis(bands)
    per_frame = np.concatenate(
        [bands[:, f * split:(f + 1) * split].reshape(-1)
         for f in range(frames)])
    per_frame.astype(np.float32).tofile(sys.argv[3])
    merged.astype(np.float32).tofile(sys.argv[4])


if __name__ == '__main__':
    main()
