#!/usr/bin/python3
"""float32 numpy model of the VexoAEC delay estimator.

Usage: vexo_aec_delay_model.py IN OUT BLOCKS LAGS FIRST_BIN END_BIN
       VOTE_THRESHOLD LAG_OFFSET HYSTERESIS

IN holds, per block, float32: the capture spectrum and the newest render
spectrum of the analysed bins FIRST_BIN .. END_BIN - 1 (complex values,
real and imaginary interleaved). OUT receives, per block, float32: the
reported delay, the LAGS coherence values and the LAGS vote counts.
Decimation 1 and an initial delay of 0, as the canceller configures it.
"""
import sys

import numpy as np

f32 = np.float32


def main():
    a = sys.argv[1:]
    src, dst = a[0], a[1]
    blocks, lags, first, end, threshold, offset, hysteresis = (int(v) for v in a[2:9])
    k = end - first
    data = np.fromfile(src, dtype=np.float32).reshape(blocks, 4 * k)
    fm = np.zeros((k, 2 * lags), f32)
    fr = np.zeros((k, 2 * lags), f32)
    fi = np.zeros((k, 2 * lags), f32)
    cr = np.zeros((k, lags), f32)
    ci = np.zeros((k, lags), f32)
    votes = np.zeros(lags, np.int64)
    coherence = np.zeros(lags, f32)
    fill = 0
    delay = 0
    best = 0
    fresh = f32(1) - f32(0.8)
    out = []
    for blk in range(blocks):
        d = data[blk]
        xr, xi = d[0:2 * k:2], d[1:2 * k:2]
        rr, ri = d[2 * k::2], d[2 * k + 1::2]
        xm = np.hypot(xr, xi).astype(f32)
        nr, ni = xr / (xm + f32(1)), xi / (xm + f32(1))
        rm = np.hypot(rr, ri).astype(f32)
        if fill < lags:
            at = fill + lags
            fill += 1
        else:
            fm[:, :lags - 1] = fm[:, lags + 1:].copy()
            fr[:, :lags - 1] = fr[:, lags + 1:].copy()
            fi[:, :lags - 1] = fi[:, lags + 1:].copy()
            at = lags - 1
            fill = 0
        fm[:, at] = rm
        fr[:, at] = rr / (rm + f32(1))
        fi[:, at] = ri / (rm + f32(1))
        updated = False
        for l in range(lags):
            j = fill + lags - 1 - l
            on = fm[:, j] > f32(2)
            if on.any():
                updated = True
            # far * conj(near)
            pr = fr[:, j] * nr + fi[:, j] * ni
            pi = fi[:, j] * nr - fr[:, j] * ni
            cr[on, l] = fresh * pr[on] + f32(0.8) * cr[on, l]
            ci[on, l] = fresh * pi[on] + f32(0.8) * ci[on, l]
        if updated:
            scale = f32(1) / f32(end - first + 1)
            mags = np.hypot(cr, ci).astype(f32)
            total = np.zeros(lags, f32)
            for b in range(k):
                total = total + mags[b]
            coherence = total * scale
            m = int(np.argmax(coherence))
            t = coherence[m]
            if t > f32(0.3):
                w = 4 if t >= f32(0.8) else 3 if t >= f32(0.65) else 2 if t >= f32(0.5) else 1
                e = max(m - offset, 0)
                keep = votes[e]
                votes = np.maximum(votes - w, 0)
                votes[e] = min(keep + w, threshold + 5)
                g = int(np.argmax(votes))
                if votes[g] > threshold:
                    best = g
            if abs(delay - best) > hysteresis:
                delay = best
        out.append(np.concatenate([[f32(delay)], coherence, votes.astype(f32)]))
    np.concatenate(out).astype(np.float32).tofile(dst)


if __name__ == "__main__":
    main()
