#!/usr/bin/python3
"""numpy model of the residual echo estimate of the AEC3 canceller
(voice/aec/aecx/residual_echo_model) while the linear estimate is usable and
the capture is not saturated.

Usage: aecx_residual_echo_model.py DIR

Reads from DIR (little-endian float32 unless stated):
  params.txt     level blocks converged(0/1) main_active(0/1)
  erle.f32       the canceller state's per-bin enhancement (257)
  s2.f32, e2.f32 blocks x 257 linear echo and error power
  coherence.f32  blocks x 257 per-bin coherence
  overall.f32    blocks overall coherence
Writes r2.f32: blocks x 257 residual echo power.
"""
import os
import sys

import numpy as np

BINS = 257
ROWS = [(0.3, 0.7, 0.2), (0.3, 0.7, 0.6), (0.15, 0.85, 1.0),
        (0.15, 0.85, 1.5), (0.15, 0.85, 2.5), (0.3, 0.7, 2.5)]


def read(path, shape):
    return np.fromfile(path, dtype='<f4').astype(np.float64).reshape(shape)


def main():
    folder = sys.argv[1]
    with open(os.path.join(folder, 'params.txt')) as f:
        level, blocks, converged, main_active = [int(v) for v in f.read().split()]
    erle = np.maximum(read(os.path.join(folder, 'erle.f32'), (BINS,)), 1e-3)
    s2 = read(os.path.join(folder, 's2.f32'), (blocks, BINS))
    e2 = read(os.path.join(folder, 'e2.f32'), (blocks, BINS))
    coh = read(os.path.join(folder, 'coherence.f32'), (blocks, BINS))
    overall = read(os.path.join(folder, 'overall.f32'), (blocks,))

    k = np.arange(BINS)
    weight = np.select([k <= 15, k <= 31, k <= 63, k <= 195],
                       [0.4, 0.6, 0.8, 1.0], 1.5)
    smooth = np.zeros(BINS)
    near = 0.0
    loud_energy = 0.0
    loud = False
    work = level
    out = np.zeros((blocks, BINS))
    for b in range(blocks):
        if not loud and converged:
            loud_energy = 0.9 * loud_energy + 0.1 * np.log10(1 + s2[b, :64].sum())
            loud = loud_energy > 11.5
            if loud and work == 1:
                work = 2
        if level == 5:
            smooth = np.maximum(s2[b], 0.15 * s2[b] + 0.85 * smooth)
            q = smooth / erle
            rho = coh[b]
            f = (rho - 1) * erle + 1
            fe = np.maximum(0.0, f * e2[b])  # no negative echo power
            low = np.where(rho > 0.75, weight * fe, weight * np.minimum(q, fe))
            if main_active:
                high_coherent = 0.25 * weight * smooth
            else:
                high_coherent = weight * np.maximum(q, fe)
            high = np.where(rho > 0.75, high_coherent, weight * q)
            r2 = np.where(erle <= 4, low, high)
            r2 = np.where((erle < 1.1) & (rho < 0.5), 0.0, r2)
            r2 = np.where(erle > 100, q, r2)
        else:
            a, old, d = ROWS[min(max(work, 0), 5)]
            smooth = np.maximum(s2[b], a * s2[b] + old * smooth)
            r2 = d * smooth
            keep = (overall[b] > 0.7) & (erle > 1.1) & (erle < 1.5)
            r2 = np.where(keep, r2, r2 / erle)
            band = slice(5, 46)
            r = (e2[b, band] - np.minimum(e2[b, band], r2[band])).sum() / (
                e2[b, band].sum() + 1e-20)
            near = 0.15 * r + 0.85 * near
            h0 = max(0.0, (0.6 - near) * 1.5 + 1.0)
            h1 = max(0.0, (0.7 - near) * 1.5 + 0.7)
            r2[0:26] *= h0
            r2[26:66] *= h1
            if work < 4:
                c = max(0.0, (0.8 - near) * 1.2 + 1.2)
            else:
                c = max(0.0, (1.0 - near) * 1.5 + 1.3)
            r2[66:] *= c
            r2 = np.minimum(r2, (1.2 if work > 2 else 1.0) * e2[b])
        out[b] = r2
    out.astype('<f4').tofile(os.path.join(folder, 'r2.f32'))


if __name__ == '__main__':
    main()
