#!/usr/bin/python3
"""numpy response of the two-microphone combiner's difference path
(voice/dsp/dual_mic_combiner).

Usage: combiner_model.py OUTDIR RATE LOW_HZ HIGH_HZ

Reads OUTDIR/taps.f32, the impulse response of the difference path (taps of
the odd-symmetric FIR, as the combiner produced them). Removes the filter's
linear-phase delay (taps - 1) / 2 and evaluates the response at 200
frequencies from LOW_HZ to HIGH_HZ at RATE.

Writes OUTDIR/response.f32: smallest and largest phase (degrees), smallest
and largest magnitude (dB), and the largest |h[k] + h[T-1-k]| (0 for an
odd-symmetric filter, so its group delay is exactly (T - 1) / 2).
"""
import os
import sys

import numpy as np


def main():
    out = sys.argv[1]
    rate, low, high = (float(v) for v in sys.argv[2:5])
    h = np.fromfile(os.path.join(out, "taps.f32"), "<f4").astype(np.float64)
    n = np.arange(len(h))
    w = 2 * np.pi * np.linspace(low, high, 200) / rate
    resp = np.exp(-1j * np.outer(w, n)) @ h * np.exp(1j * w * (len(h) - 1) / 2)
    phase = np.degrees(np.angle(resp))
    mag = 20 * np.log10(np.abs(resp))
    sym = np.max(np.abs(h + h[::-1]))
    np.asarray([phase.min(), phase.max(), mag.min(), mag.max(), sym],
               dtype="<f4").tofile(os.path.join(out, "response.f32"))


if __name__ == "__main__":
    main()
