#!/usr/bin/python3
"""numpy model of the AEC3 canceller's linear echo subtractor
(voice/aec/aecx/subtractor_x), NLMS and stage-wise stages.

Usage: aecx_subtractor_model.py OUTDIR NLMS_ON LENGTH_A LENGTH_B RING BLOCKS

The capture is a fixed echo path applied to a random render ring plus a
little noise, with a random capture power around |Y|^2 (so the 1.2 limit
acts), random coherence, masks and saturation. Every block the summary
starts at zero, as the echo remover clears it.
Writes little-endian float32 files:
  ring.f32    RING x 514 render spectra (real parts, then imaginary parts)
  blocks.f32  BLOCKS x (index, saturated, 514 Y, 257 Y2, 257 coherence,
              257 narrow mask, 257 wide mask)
  out.f32     BLOCKS x (514 E, 257 E2, 257 step, nlms_level, nlms_power,
              stage_power, error_level, capture_level)
"""
import os
import sys

import numpy as np

BINS = 257
F = np.float32


def main():
    out = sys.argv[1]
    nlms_on = sys.argv[2] == "1"
    la, lb, ring_size, blocks = (int(v) for v in sys.argv[3:7])
    rng = np.random.default_rng(37127)
    ring = (rng.normal(0, 110, (ring_size, BINS)) +
            1j * rng.normal(0, 110, (ring_size, BINS))).astype(np.complex64)
    path = (rng.normal(0, 0.4, (la, BINS)) +
            1j * rng.normal(0, 0.4, (la, BINS))).astype(np.complex64)

    h = np.zeros((la, BINS), np.complex64)
    smoothed = np.zeros(BINS, F)
    h2 = np.zeros((lb, BINS), np.complex64)
    cross = np.zeros((lb, BINS), np.complex64)
    power = np.zeros((lb, BINS), F)
    step = np.full(BINS, F(0.1), F)
    rows, outs = [], []
    for _ in range(blocks):
        index = int(rng.integers(0, ring_size))
        saturated = bool(rng.random() < 0.2)
        y = np.zeros(BINS, np.complex64)
        for p in range(la):
            y += path[p] * ring[(index + p) % ring_size]
        y += (rng.normal(0, 20, BINS) +
              1j * rng.normal(0, 20, BINS)).astype(np.complex64)
        y2 = (np.abs(y) ** 2 * rng.uniform(0.6, 1.4, BINS)).astype(F)
        coh = rng.uniform(0.3, 1.0, BINS).astype(F)
        narrow = (rng.random(BINS) < 0.8).astype(F)
        wide = (rng.random(BINS) < 0.8).astype(F)
        rows.append(np.concatenate([[index, saturated], y.real, y.imag, y2,
                                    coh, narrow, wide]))

        t_nlms = F(0.6) if saturated else F(0.7)
        t_stage = F(0.5) if saturated else F(0.6)
        x = ring[index]
        x2 = (x.real * x.real + x.imag * x.imag).astype(F)
        nlms_level = F(0)
        nlms_power = F(0)
        stage_power = F(0)
        if nlms_on:
            mu = np.maximum(F(0), (coh - t_nlms + F(0.1)) * step *
                            (F(1) / (F(1) - t_nlms))).astype(F)
            s = np.zeros(BINS, np.complex64)
            for p in range(la):
                s += h[p] * ring[(index + p) % ring_size]
            e_nlms = (y - s).astype(np.complex64)
            g = np.zeros(BINS, np.complex64)
            for k in range(BINS):
                if narrow[k] == 0 or not x2[k] > F(10000):
                    continue
                smoothed[k] = F(0.15) * x2[k] + F(0.85) * smoothed[k]
                d = (F(1.001) * x2[k] / mu[k] if mu[k] * x2[k] > smoothed[k]
                     else smoothed[k])
                g[k] = e_nlms[k] * (mu[k] / (F(la) * d))
            for p in range(la):
                h[p] += g * np.conj(ring[(index + p) % ring_size])
            e2_nlms = (np.abs(e_nlms) ** 2).astype(F)
            nlms_level = F(0.125) * F(np.sum(e2_nlms[:256], dtype=np.float64))
            over = e2_nlms > F(1.2) * y2
            e_nlms[over] = y[over]
            e2_nlms[over] = y2[over]
        else:
            e_nlms = y.copy()
            e2_nlms = (np.abs(y) ** 2).astype(F)

        mu2 = ((coh - t_stage + F(0.1)) * (F(0.3) / (F(1) - t_stage))).astype(F)
        mu2[mu2 < 0] = F(1e-5)
        s2 = np.zeros(BINS, np.complex64)
        adapt = (wide != 0) & (x2 > F(20000))
        for i in range(lb):
            xi = ring[(index + i) % ring_size]
            e = e_nlms - s2
            cross[i] = np.where(adapt, (F(1) - mu2) * cross[i] +
                                mu2 * np.conj(e) * xi, cross[i])
            power[i] = np.where(adapt, (F(1) - mu2) * power[i] +
                                mu2 * (np.abs(xi) ** 2).astype(F), power[i])
            h2[i] = np.where(adapt, cross[i] / (power[i] + F(1e-10)), h2[i])
            s2 += np.conj(h2[i]) * xi
        e_out = (e_nlms - s2).astype(np.complex64)
        e2 = (np.abs(e_out) ** 2).astype(F)
        over = np.zeros(BINS, bool)
        over[:256] = e2[:256] > F(1.1) * e2_nlms[:256]
        e_out[over] = e_nlms[over]
        e2[over] = e2_nlms[over]
        error_level = F(0.125) * F(np.sum(e2[:256], dtype=np.float64))
        capture_level = F(0.125) * F(np.sum(y2[:256], dtype=np.float64))
        if nlms_on:
            r1 = (np.abs(h) ** 2).sum(axis=0).astype(F)
            r2 = (np.abs(h2) ** 2).sum(axis=0).astype(F)
            step = (F(0.3) * r2 / (r1 + r2 + F(1e-10)) + F(0.001)).astype(F)
            nlms_power = F(0.125) * F(np.sum(r1[:256], dtype=np.float64))
            stage_power = F(0.125) * F(np.sum(r2[:256], dtype=np.float64))
        outs.append(np.concatenate([e_out.real, e_out.imag, e2, step,
                                    [nlms_level, nlms_power, stage_power,
                                     error_level, capture_level]]))

    split = np.concatenate([ring.real, ring.imag], axis=1)
    for name, arr in (("ring", split), ("blocks", np.array(rows)),
                      ("out", np.array(outs))):
        np.asarray(arr, dtype="<f4").tofile(os.path.join(out, name + ".f32"))


if __name__ == "__main__":
    main()
