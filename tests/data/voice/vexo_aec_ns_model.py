#!/usr/bin/python3
"""float32 numpy model of VexoAEC's noise estimator and suppression gain
(voice/aec/vexoaec/vexo_aec_ns).

Usage: vexo_aec_ns_model.py OUTDIR FFT_SIZE BLOCKS RANGE MAG RISE JUMP MIN UNITY

The other parameters are those every stage uses: warm-up 25, short history
4, long history 32, check bins 4..55, centre weight 0.6, noise smoothing
0.92, floor ratio 2. Writes little-endian float32 files:
  input.f32  BLOCKS x bins x (re, im): a low noise floor (magnitudes about
             1, so quick rises can happen) with loud bursts from block 140
  gains.f32  BLOCKS x bins: the squared gains of each block
  flags.f32  BLOCKS: the speech flag after each block
  snr.f32    BLOCKS: the signal-to-noise figure after each block
"""
import os
import sys

import numpy as np

f32 = np.float32


def main():
    out = sys.argv[1]
    fft = int(sys.argv[2])
    blocks = int(sys.argv[3])
    rng_t, mag_a, rise, jump, min_gain, unity = [f32(v) for v in sys.argv[4:10]]
    floor_snr = f32(2.0)
    warmup, sh, lh, first, end = 25, 4, 32, 4, 56
    c = f32(0.6)
    s = (f32(1.0) - c) * f32(0.5)
    ns_old = f32(0.92)
    ns_new = f32(1.0) - ns_old
    slope = (f32(1.0) - min_gain) / (unity - floor_snr)
    offset = f32(1.0) - slope * unity
    n = fft // 2 + 1

    rng = np.random.default_rng(79112)
    amp = rng.uniform(0.3, 1.5, (blocks, n)).astype(f32)
    # A steady floor long enough to fill the long history (no speech-like
    # range), then a burst above the check bins (quick rises), then a loud
    # band inside them (speech-like range), then scattered loud bins.
    amp[140:150, 80:100] *= f32(40.0)
    amp[200:212, 10:30] *= f32(300.0)
    for start in range(230, blocks, 20):
        amp[start:start + 3, rng.integers(0, n, 5)] *= f32(8.0)
    phase = rng.uniform(-np.pi, np.pi, (blocks, n))
    re = (amp * np.cos(phase)).astype(f32)
    im = (amp * np.sin(phase)).astype(f32)

    short = np.zeros((n, sh), f32)
    long_h = np.zeros((n, lh), f32)
    p = np.zeros(n, f32)
    noise = np.zeros(n, f32)
    block_count = 0
    check_phase = 0
    range_flag = f32(1.0)
    gains_out, flags, snrs = [], [], []
    for b in range(blocks):
        x2 = (re[b] * re[b] + im[b] * im[b]).astype(f32)
        mag = np.maximum(np.sqrt(x2), f32(0.02)).astype(f32)
        left = np.concatenate(([mag[0]], mag[:-1]))
        right = np.concatenate((mag[1:], [mag[-1]]))
        mid = (s * left + c * mag + s * right).astype(f32)
        mid[0] = (s + c) * mag[0] + s * mag[1]
        mid[-1] = (s + c) * mag[-1] + s * mag[-2]
        short[:, :-1] = short[:, 1:].copy()
        short[:, -1] = mid
        check_phase = (check_phase + 1) % sh
        if check_phase == 0:
            range_flag = f32(0.0)
            for k in range(first, end):
                long_h[k, :-1] = long_h[k, 1:].copy()
                acc = f32(0.0)
                for i in range(sh):
                    acc = f32(acc + short[k, i])
                long_h[k, -1] = acc
                if rng_t < long_h[k].max() / (long_h[k].min() + f32(1e-5)):
                    range_flag = f32(1.0)
        block_count = min(block_count, warmup) + 1
        newest = short[:, -1]
        p = ((f32(1.0) - mag_a) * newest + mag_a * p).astype(f32)
        if block_count >= warmup:
            fall = p < noise
            grow = noise * (f32(1.0) + ns_new * (f32(1.0) - range_flag) * rise)
            grow = grow.astype(f32)
            if range_flag < f32(0.3):
                jumpers = (grow < f32(2.5)) & (p / (grow + f32(1e-5)) > f32(4.0))
                grow = np.where(jumpers, grow + jump * p, grow).astype(f32)
            noise = np.where(fall, ns_new * p + ns_old * noise, grow).astype(f32)
        else:
            noise = p.copy()
        r = (p / (noise + f32(1e-5))).astype(f32)
        g = np.where(r < floor_snr, min_gain,
                     np.where(r > unity, f32(1.0), slope * r + offset)).astype(f32)
        g2 = (g * g).astype(f32)
        total = f32(0.0)
        kept = f32(0.0)
        for k in range(first, end):
            total = f32(total + x2[k])
            kept = f32(kept + x2[k] * g2[k] * g2[k])
        flags.append(1.0 if kept / (total + f32(1e-4)) > f32(0.2) else 0.0)
        sp = f32(0.0)
        sn = f32(0.0)
        for k in range(n):
            sp = f32(sp + p[k])
            sn = f32(sn + noise[k])
        m = min(sp, sn)
        snrs.append(10.0 * np.log10(float((sp - m) / (m + f32(1e-5)) + f32(1e-5))))
        gains_out.append(g2)

    spec = np.stack((re, im), axis=-1).astype('<f4')
    spec.tofile(os.path.join(out, 'input.f32'))
    np.asarray(gains_out, '<f4').tofile(os.path.join(out, 'gains.f32'))
    np.asarray(flags, '<f4').tofile(os.path.join(out, 'flags.f32'))
    np.asarray(snrs, '<f4').tofile(os.path.join(out, 'snr.f32'))


if __name__ == '__main__':
    main()
