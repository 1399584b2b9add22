#!/usr/bin/python3
"""scipy check of designed biquads (voice/dsp/biquad_filter).

Usage: biquad_model.py OUTDIR

Reads OUTDIR/cases.txt, one designed section per line:
    type w0 gain_db q b0 b1 b2 a1 a2
(the coefficients as the C++ code stored them, already divided by a0),
OUTDIR/input.f32 (n float32 samples) and OUTDIR/outputs.f32 (the C++
biquad_cascade output for each case, n samples each).

Writes OUTDIR/metrics.f32, seven float32 values per case:
  0  largest |stored - cookbook design in double| over the five coefficients
  1  |H| at 0, 2 |H| at w0, 3 |H| at pi (scipy.signal.freqz)
  4  smallest and 5 largest |H| over 4096 frequencies in [0, pi]
  6  largest |lfilter(b, a, input) - C++ output|, over max(1, peak of the
     lfilter output)
"""
import os
import sys

import numpy as np
from scipy import signal


def cookbook(kind, w0, gain, q):
    a = 10.0 ** (gain / 40.0)
    sn, cs = np.sin(w0), np.cos(w0)
    al = sn / (2.0 * q)
    sa = np.sqrt(a)
    if kind == 0:
        b = [1 + al * a, -2 * cs, 1 - al * a]
        d = [1 + al / a, -2 * cs, 1 - al / a]
    elif kind == 1:
        b = [a * ((a + 1) - (a - 1) * cs + 2 * sa * al),
             2 * a * ((a - 1) - (a + 1) * cs),
             a * ((a + 1) - (a - 1) * cs - 2 * sa * al)]
        d = [(a + 1) + (a - 1) * cs + 2 * sa * al,
             -2 * ((a - 1) + (a + 1) * cs),
             (a + 1) + (a - 1) * cs - 2 * sa * al]
    elif kind == 2:
        b = [a * ((a + 1) + (a - 1) * cs + 2 * sa * al),
             -2 * a * ((a - 1) + (a + 1) * cs),
             a * ((a + 1) + (a - 1) * cs - 2 * sa * al)]
        d = [(a + 1) - (a - 1) * cs + 2 * sa * al,
             2 * ((a - 1) - (a + 1) * cs),
             (a + 1) - (a - 1) * cs - 2 * sa * al]
    elif kind == 3:
        b = [(1 - cs) / 2, 1 - cs, (1 - cs) / 2]
        d = [1 + al, -2 * cs, 1 - al]
    elif kind == 4:
        b = [(1 + cs) / 2, -(1 + cs), (1 + cs) / 2]
        d = [1 + al, -2 * cs, 1 - al]
    elif kind == 5:
        b = [al, 0.0, -al]
        d = [1 + al, -2 * cs, 1 - al]
    elif kind == 6:
        b = [1.0, -2 * cs, 1.0]
        d = [1 + al, -2 * cs, 1 - al]
    elif kind == 7:
        b = [1 - al, -2 * cs, 1 + al]
        d = [1 + al, -2 * cs, 1 - al]
    else:
        b, d = [1.0, 0.0, 0.0], [1.0, 0.0, 0.0]
    return np.array([b[0], b[1], b[2], d[1], d[2]]) / d[0]


def main():
    out = sys.argv[1]
    rows = np.loadtxt(os.path.join(out, "cases.txt"), ndmin=2)
    x = np.fromfile(os.path.join(out, "input.f32"), "<f4").astype(np.float64)
    ys = np.fromfile(os.path.join(out, "outputs.f32"), "<f4").astype(np.float64)
    ys = ys.reshape(len(rows), len(x))
    grid = np.linspace(0.0, np.pi, 4096)
    metrics = []
    for row, y in zip(rows, ys):
        kind, w0, gain, q = int(row[0]), row[1], row[2], row[3]
        stored = row[4:9]
        b = stored[0:3]
        a = np.array([1.0, stored[3], stored[4]])
        _, h = signal.freqz(b, a, worN=np.array([0.0, w0, np.pi]))
        _, hg = signal.freqz(b, a, worN=grid)
        ref = signal.lfilter(b, a, x)
        metrics.append([
            np.max(np.abs(stored - cookbook(kind, w0, gain, q))),
            abs(h[0]), abs(h[1]), abs(h[2]),
            np.min(np.abs(hg)), np.max(np.abs(hg)),
            np.max(np.abs(ref - y)) / max(1.0, np.max(np.abs(ref))),
        ])
    np.asarray(metrics, dtype="<f4").tofile(os.path.join(out, "metrics.f32"))


if __name__ == "__main__":
    main()
