#!/usr/bin/python3
"""float32 numpy model of the VexoAEC residual echo suppressor.

Usage: vexo_aec_suppressor_model.py IN OUT BLOCKS FFT_SIZE COUNTDOWN HOLD
       HISTORY ACTIVE_BINS ACTIVE_BANDS RATIO_TRACKING PATH_GAIN RATIO_REF
       BAND_FLOOR BAND_CEILING EDGE... (ACTIVE_BANDS edges) EXPONENT...

IN holds, per block, float32: C, X, Y, E (bins complex values each, real and
imaginary interleaved), the per-bin lag (bins values), the previous and the
current delay. OUT receives, per block, the bins gains.
"""
import sys

import numpy as np

f32 = np.float32


def main():
    a = sys.argv[1:]
    src, dst, blocks = a[0], a[1], int(a[2])
    fft, countdown0, hold0, hist, n, nb, tracking = (int(v) for v in a[3:10])
    path0, ref, floor_, ceil_ = (f32(float(v)) for v in a[10:14])
    edges = [int(v) for v in a[14:14 + nb]]
    exps = [f32(float(v)) for v in a[14 + nb:14 + 2 * nb]]
    bins = fft // 2 + 1
    data = np.fromfile(src, dtype=np.float32)
    per = 8 * bins + bins + 2
    assert data.size == per * blocks

    rhist = np.zeros((bins, hist), f32)
    path = np.full(bins, path0, f32)
    ratio = np.full(bins, ref, f32)
    ra = np.zeros(bins, f32)
    rb = np.zeros(bins, f32)
    ep = np.zeros(bins, f32)
    count = np.full(bins, countdown0, np.int64)
    hold = np.zeros(bins, np.int64)
    gain = np.zeros(bins, f32)
    berr = [f32(0)] * 16
    bgerr = [f32(0)] * 16
    brend = [f32(0)] * 16
    out = []
    for blk in range(blocks):
        d = data[blk * per:(blk + 1) * per]

        def cplx(i):
            v = d[2 * bins * i:2 * bins * (i + 1)]
            return v[0::2].astype(f32), v[1::2].astype(f32)

        cr, ci = cplx(0)
        xr, xi = cplx(1)
        yr, yi = cplx(2)
        er, ei = cplx(3)
        lags = d[8 * bins:9 * bins].astype(np.int64)
        prev, cur = int(d[9 * bins]), int(d[9 * bins + 1])
        cm = np.sqrt(cr * cr + ci * ci).astype(f32)
        ym = np.sqrt(yr * yr + yi * yi).astype(f32)
        em = np.sqrt(er * er + ei * ei).astype(f32)
        xm = np.sqrt(xr * xr + xi * xi).astype(f32)
        rhist[:n, :-1] = rhist[:n, 1:].copy()
        rhist[:n, -1] = xm[:n]
        bg = np.ones(bins, f32)
        if tracking == 1:
            for k in range(n):
                if ym[k] > f32(2):
                    q = f32(1.2) * em[k] / (ym[k] + f32(0.0001))
                    if not ratio[k] < f32(0.2) * q:
                        ratio[k] = (f32(1) - f32(0.96)) * q + f32(0.96) * ratio[k]
                    ratio[k] = min(max(ratio[k], f32(0.5) * ref), f32(8) * ref)
        for k in range(n):
            lag = min(max(int(lags[k]), 0), hist - 1)
            g = rhist[k, hist - 1 - lag] * rhist[k, hist - 1 - lag]
            y2 = ym[k] * ym[k]
            if g > f32(200):
                path[k] = f32(0.8) * path[k] + (f32(1) - f32(0.8)) * (
                    ratio[k] * y2 / (g + f32(1e-6)))
            r = f32(0.95) * (y2 * ratio[k] + g * path[k])
            ra[k] = f32(0.05) * ra[k] + r
            rb[k] = f32(0.05) * rb[k] + r
            ep[k] = f32(0.95) * em[k] * em[k] + f32(0.05) * ep[k]
            share = (ep[k] - ra[k] - rb[k]) / (ep[k] + f32(1e-6))
            bg[k] = min(bg[k], max(f32(0), share))
        for k in range(n):
            if rhist[k, -1] > f32(2):
                old = count[k]
                count[k] = -1 if old <= 0 else old - 1
                if old < 2:
                    hold[k] = 0
                    continue
                hold[k] = hold0
            if hold[k] > 0:
                hold[k] -= 1
                bg[k] = f32(0)
        if abs(cur - prev) > 4:
            count[:n] = countdown0
        bgain = [f32(0)] * nb
        bstate = [2] * nb
        for b in range(nb):
            e = edges[b]
            sr = sy = se = sg = f32(0)
            for k in range(e):
                sr = f32(sr + rhist[k, -1])
                se = f32(se + em[k])
                sg = f32(sg + em[k] * bg[k])
                sy = f32(sy + ym[k])
            berr[b] = max(f32(0.8) * se + f32(0.2) * berr[b], f32(0.0001))
            bgerr[b] = max(f32(0.8) * sg + f32(0.2) * bgerr[b], f32(0.0001))
            brend[b] = f32(0.8) * sr + f32(0.2) * brend[b]
            rho = bgerr[b] / berr[b]
            v = f32(0) if rho < floor_ else (rho if rho < ceil_ else f32(1))
            bgain[b] = f32(v**exps[b])
            if sy < f32(25) and rho > f32(0.6) and f32(20 * e) > brend[b]:
                bstate[b] = 0
            elif rho < f32(0.2) and brend[b] > f32(10 * e):
                bstate[b] = 1
            else:
                bstate[b] = 2
        start = 0
        for b in range(nb):
            for k in range(start, edges[b]):
                if bstate[b] == 0:
                    gain[k] = f32(0.5) * gain[k] + f32(0.5)
                else:
                    gain[k] = f32(0.5) * min(bg[k], bgain[b]) + f32(0.5) * gain[k]
            start = max(start, edges[b])
        m = bins - 1
        for b in range(nb - 1):
            i = max(edges[b], 2)
            j = min(i, m)
            k = min(j + 1, m)
            v, w, u = gain[i - 1], gain[j], gain[k]
            gain[i - 1] = f32(0.45) * w + f32(0.55) * v
            gain[j] = f32(0.55) * w + f32(0.45) * v
            gain[k] = f32(0.25) * w + f32(0.25) * v + f32(0.5) * u
        b0 = f32(0)
        for k in range(n):
            b0 = max(b0, cm[k] - em[k] * gain[k])
        for k in range(n, bins):
            p = max(cr[k] * cr[k] + ci[k] * ci[k], b0 * b0)
            gain[k] = (p - b0 * b0) / (p + f32(0.0001))
        out.append(gain.copy())
    np.concatenate(out).astype(np.float32).tofile(dst)


if __name__ == "__main__":
    main()
