#!/usr/bin/python3
"""Reference checks for the music DSP tests, computed with numpy.

The C++ tests write raw little-endian float32 or float64 files and run this
script, which recomputes the expected result and exits 1 with a message when
the C++ result is off. Usage:

  music_dsp_oracle.py fft KIND DTYPE N INPUT OUTPUT
      KIND: complex | real | inverse_complex | inverse_real
      DTYPE: f32 | f64. Complex data interleaved (re, im).
  music_dsp_oracle.py window NAME N FILE        (hann, hamming, blackman)
  music_dsp_oracle.py table_spectrum SHAPE K FILE   (sawtooth, triangle)
  music_dsp_oracle.py biquad TYPE FS FC Q INPUT OUTPUT
      The bilinear transform of the analog prototype (prewarped at FC)
      run over INPUT; TYPE lowpass, highpass, bandpass, bandpass_norm,
      notch, allpass.
"""
import sys

import numpy as np


def fail(message):
    print("oracle mismatch: " + message)
    sys.exit(1)


def read(path, dtype):
    return np.fromfile(path, dtype=np.float32 if dtype == "f32" else np.float64)


def check_close(name, got, want, tolerance):
    scale = max(1.0, float(np.max(np.abs(want))) if want.size else 1.0)
    error = float(np.max(np.abs(got - want))) if want.size else 0.0
    if not error <= tolerance * scale:
        fail("%s: max error %.3g over tolerance %.3g (scale %.3g)"
             % (name, error, tolerance * scale, scale))


def fft_check(kind, dtype, n, input_path, output_path):
    n = int(n)
    data = read(input_path, dtype).astype(np.float64)
    out = read(output_path, dtype).astype(np.float64)
    # Float transforms are compared with a tolerance that grows with log N.
    tolerance = (2e-6 if dtype == "f32" else 1e-12) * max(1.0, np.log2(n))
    if kind in ("complex", "inverse_complex"):
        x = data[0::2] + 1j * data[1::2]
        y = out[0::2] + 1j * out[1::2]
        want = np.fft.fft(x) if kind == "complex" else np.fft.ifft(x)
        check_close("%s %s N=%d" % (kind, dtype, n), y, want, tolerance)
    elif kind == "real":
        y = out[0::2] + 1j * out[1::2]
        want = np.fft.rfft(data)
        if y.size != want.size:
            fail("real N=%d: %d bins, want %d" % (n, y.size, want.size))
        check_close("real %s N=%d" % (dtype, n), y, want, tolerance)
    elif kind == "inverse_real":
        x = data[0::2] + 1j * data[1::2]
        want = np.fft.irfft(x, n)
        check_close("inverse_real %s N=%d" % (dtype, n), out, want, tolerance)
    else:
        fail("unknown fft kind " + kind)


def window_check(name, n, path):
    n = int(n)
    got = np.fromfile(path, dtype=np.float32).astype(np.float64)
    makers = {"hann": np.hanning, "hamming": np.hamming,
              "blackman": np.blackman}
    # Periodic windows are the symmetric windows of N + 1 without the last.
    want = makers[name](n + 1)[:-1]
    check_close("%s N=%d" % (name, n), got, want, 1e-6)


def table_spectrum_check(shape, k, path):
    k = int(k)
    table = np.fromfile(path, dtype=np.float32).astype(np.float64)
    n = table.size
    spectrum = np.fft.rfft(table) / (n / 2.0)
    # sin components: -imag of the normalised bins.
    sines = -spectrum.imag
    for h in range(1, n // 2):
        if shape == "sawtooth":
            want = (2.0 / np.pi) * (-1) ** (h + 1) / h if h <= k else 0.0
        else:
            odd = h % 2 == 1 and h <= k
            want = (8.0 / np.pi ** 2) * (-1) ** ((h - 1) // 2) / h ** 2 \
                if odd else 0.0
        if abs(sines[h] - want) > 2e-5 or abs(spectrum[h].real) > 2e-5:
            fail("%s K=%d harmonic %d: %.7f%+.7fj, want %.7f"
                 % (shape, k, h, spectrum[h].real, sines[h], want))


def biquad_check(kind, fs, fc, q, input_path, output_path):
    fs, fc, q = float(fs), float(fc), float(q)
    x = np.fromfile(input_path, dtype=np.float32).astype(np.float64)
    got = np.fromfile(output_path, dtype=np.float32).astype(np.float64)
    # Analog prototype in s normalised to the cutoff, numerator and
    # denominator as (s^2, s, 1) coefficients.
    d = [1.0, 1.0 / q, 1.0]
    numerators = {"lowpass": [0.0, 0.0, 1.0], "highpass": [1.0, 0.0, 0.0],
                  "bandpass": [0.0, 1.0, 0.0],
                  "bandpass_norm": [0.0, 1.0 / q, 0.0],
                  "notch": [1.0, 0.0, 1.0], "allpass": [1.0, -1.0 / q, 1.0]}
    nu = numerators[kind]
    # s = c (1 - z^-1) / (1 + z^-1) with c = 1 / tan(pi fc / fs).
    c = 1.0 / np.tan(np.pi * fc / fs)

    def bilinear(p):
        a2, a1, a0 = p
        return np.array([a2 * c * c + a1 * c + a0,
                         2.0 * (a0 - a2 * c * c),
                         a2 * c * c - a1 * c + a0])
    b = bilinear(nu)
    a = bilinear(d)
    b, a = b / a[0], a / a[0]
    y = np.zeros_like(x)
    x1 = x2 = y1 = y2 = 0.0
    for i, xi in enumerate(x):
        yi = b[0] * xi + b[1] * x1 + b[2] * x2 - a[1] * y1 - a[2] * y2
        x2, x1, y2, y1 = x1, xi, y1, yi
        y[i] = yi
    check_close("biquad %s fs=%g fc=%g" % (kind, fs, fc), got, y, 1e-5)


def main(argv):
    if len(argv) < 2:
        fail("no mode")
    mode = argv[1]
    if mode == "fft":
        fft_check(*argv[2:7])
    elif mode == "window":
        window_check(*argv[2:5])
    elif mode == "table_spectrum":
        table_spectrum_check(*argv[2:5])
    elif mode == "biquad":
        biquad_check(*argv[2:8])
    else:
        fail("unknown mode " + mode)
    print("ok")


if __name__ == "__main__":
    main(sys.argv)
