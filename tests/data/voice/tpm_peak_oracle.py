#!/usr/bin/python3
"""Strongest frequency of a signal, for the time-pitch modifier's tests.

Usage: tpm_peak_oracle.py FILE RATE

FILE holds little-endian float32 samples (one channel) at RATE Hz. Prints
the frequency of the largest bin of the Hann-windowed real FFT, refined by a
parabola through the log magnitudes of that bin and its neighbours, and the
ratio of the energy within 3 bins of the peak to the total energy:
"<hz> <ratio>".
"""
import sys

import numpy as np


def main():
    x = np.fromfile(sys.argv[1], dtype='<f4').astype(np.float64)
    rate = float(sys.argv[2])
    n = len(x)
    spectrum = np.abs(np.fft.rfft(x * np.hanning(n)))
    k = int(np.argmax(spectrum[1:-1])) + 1
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-30)
    shift = 0.5 * (a - c) / (a - 2 * b + c) if a - 2 * b + c != 0 else 0.0
    power = spectrum ** 2
    near = power[max(0, k - 3):k + 4].sum()
    print('%.4f %.6f' % ((k + shift) * rate / n, near / power.sum()))


if __name__ == '__main__':
    main()
