#!/usr/bin/python3
"""numpy model of the AEC3 canceller's partitioned adaptive filter
(voice/aec/aecx/partitioned_filter).

Usage: aecx_partitioned_filter_model.py OUTDIR PARTITIONS RING BLOCKS SCALE

Each block filters the ring with the current coefficients (S), then adapts
them with a random error, mask, step and render power. The render power is
drawn around the 10000 threshold (some bins exactly at it) and the step
both below and above the onset point, so every branch of the gain is met.
Writes little-endian float32 files:
  ring.f32      RING x 514 render spectra (real parts, then imaginary parts)
  blocks.f32    BLOCKS x (position, 257 mask, 257 mu, 514 E, 257 X2)
  filtered.f32  BLOCKS x 514: S of each block, before its adaptation
  coeffs.f32    PARTITIONS x 514: the coefficients after the last block
  powers.f32    (PARTITIONS + 2) x 257: |H_p|^2, their sum, smoothed power
"""
import os
import sys

import numpy as np

BINS = 257


def main():
    out = sys.argv[1]
    parts, ring_size, blocks, scale = (int(v) for v in sys.argv[2:6])
    rng = np.random.default_rng(37118)
    ring = (rng.normal(0, 300, (ring_size, BINS)) +
            1j * rng.normal(0, 300, (ring_size, BINS))).astype(np.complex64)
    h = np.zeros((parts, BINS), np.complex64)
    smoothed = np.zeros(BINS, np.float32)
    rows, filtered = [], []
    for _ in range(blocks):
        position = int(rng.integers(0, ring_size))
        mask = (rng.random(BINS) < 0.8).astype(np.float32)
        mu = rng.uniform(0.0, 0.6, BINS).astype(np.float32)
        e = (rng.normal(0, 200, BINS) +
             1j * rng.normal(0, 200, BINS)).astype(np.complex64)
        x2 = rng.uniform(0.0, 40000.0, BINS).astype(np.float32)
        x2[rng.random(BINS) < 0.05] = np.float32(10000.0)

        s = np.zeros(BINS, np.complex128)
        for p in range(parts):
            s += h[p].astype(np.complex128) * ring[(position + p) % ring_size]
        filtered.append(s)

        g = np.zeros(BINS, np.complex64)
        for k in range(BINS):
            if mask[k] == 0 or not x2[k] > np.float32(10000.0):
                continue
            smoothed[k] = (np.float32(0.15) * x2[k] +
                           np.float32(0.85) * smoothed[k])
            if mu[k] * x2[k] > smoothed[k]:
                d = np.float32(1.001) * x2[k] / mu[k]
            else:
                d = smoothed[k]
            g[k] = e[k] * (mu[k] / (np.float32(scale) * d))
        for p in range(parts):
            h[p] += g * np.conj(ring[(position + p) % ring_size])

        rows.append(np.concatenate([[position], mask, mu, e.real, e.imag, x2]))

    power = (h.real.astype(np.float64) ** 2 + h.imag.astype(np.float64) ** 2)

    def split(c):
        c = np.atleast_2d(c)
        return np.concatenate([c.real, c.imag], axis=1)

    for name, arr in (("ring", split(ring)), ("blocks", np.array(rows)),
                      ("filtered", split(np.array(filtered))),
                      ("coeffs", split(h)),
                      ("powers", np.vstack([power, power.sum(axis=0),
                                            smoothed]))):
        np.asarray(arr, dtype="<f4").tofile(os.path.join(out, name + ".f32"))


if __name__ == "__main__":
    main()
