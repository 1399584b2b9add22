#!/usr/bin/python3
"""numpy models of the voice library's fixed-point routines, real FFT and
Levinson-Durbin recursion, written from their definitions (element by
element, no vectorised steps), for the voice signal tests.

Usage: spl_oracle.py CASES RESULTS

Each line of CASES is `op arg... | vector | vector ...` (integers, or floats
for `fft`); RESULTS gets one line per case with the expected output values.
"""
import sys

import numpy as np

I32 = 2 ** 32


def w32(x):
    """Low 32 bits as a signed value (arrays or ints)."""
    return ((np.asarray(x, dtype=object) + 2 ** 31) % I32) - 2 ** 31


def w16(x):
    return ((np.asarray(x, dtype=object) + 2 ** 15) % 2 ** 16) - 2 ** 15


def sat16(x):
    return np.clip(np.asarray(x, dtype=object), -32768, 32767)


def asr(x, s):
    """Arithmetic right shift of Python ints (floor division)."""
    return np.asarray(x, dtype=object) // (2 ** (s & 31))


def shl32(x, s):
    return w32(np.asarray(x, dtype=object) * (2 ** (s & 31)))


def signed_shift(x, shift):
    if shift > 0:
        return asr(x, shift)
    return shl32(x, (-shift) & 31)


def round12(x):
    x = np.clip(np.asarray(x, dtype=object), -134217728, 134215679)
    return (x + 2048) // 4096


def norm32(x):
    x = int(w32(x))
    if x == 0:
        return 0
    if x == -1:
        return 31
    v = x ^ (x >> 31)
    return 32 - v.bit_length() - 1


def sqrt_part(value):
    """The square-root approximation step by step as its definition reads."""
    def trunc_div2(v):
        return int(v / 2) if v >= 0 else -((-v) // 2)

    v = value
    if v == -2 ** 31:
        v = 2 ** 31 - 1
    v = abs(v)
    if v == 0:
        return 0
    sh = norm32(v)
    a = int(w32(v << sh))
    a = a + 32768 if a < 2147450880 else 2147483647
    x = int(w16(a >> 16))
    half = sh // 2
    b = abs(int(w32(x << 16)))
    h = int(w16((trunc_div2(b) - 2 ** 30) >> 16))
    t2 = int(w32(2 * h * h))
    bp = trunc_div2(b) + 2 ** 30 + 32768 - (t2 >> 1)
    u = int(w16((((-t2) >> 16) ** 2) >> 15))
    bp -= 40960 * u
    bp += 57344 * int(w16((h * u) >> 15))
    bp += h * int(w16((h * h) >> 15))
    f = int(w32(bp)) >> 16
    if sh % 2 == 0:
        f = ((46340 * int(w16(f)) + 32768) >> 15) & ~1
    f &= 0xFFFF
    return f >> half


def run(op, args, vecs):
    x = np.array(vecs[0], dtype=object) if vecs else None
    y = np.array(vecs[1], dtype=object) if len(vecs) > 1 else None
    n = len(x) if x is not None else 0
    if op == "shift16":
        return w16(signed_shift(x, args[0]))
    if op == "shift32":
        return signed_shift(x, args[0])
    if op == "shift32to16":
        s = args[0]
        v = asr(x, s) if s >= 0 else shl32(x, (-s) & 31)
        return sat16(v)
    if op == "scale":
        return w16(asr(args[0] * x, args[1]))
    if op == "scalesat":
        return sat16(asr(args[0] * x, args[1]))
    if op == "scaleaddtwo":
        g1, s1, g2, s2 = args
        return w16(asr(g1 * x, s1) + asr(g2 * y, s2))
    if op == "scaleaddround":
        g1, g2, s = args
        return w16(asr(w32(g1 * x + g2 * y + ((1 << s) >> 1)), s))
    if op == "affine":
        g, c, s = args
        return w16(asr(w32(g * x + c), s))
    if op == "affineacc":
        g, c, s = args
        return w16(y + asr(w32(g * x + c), s))
    if op == "addshift":
        return w16(asr(x + y, args[0]))
    if op == "multiply":
        return w16(asr(x * y, args[0]))
    if op == "multiplyrev":
        return w16(asr(x * y[::-1], args[0]))
    if op == "peakabs16":
        return [min(max([abs(int(v)) for v in x], default=0), 32767)]
    if op == "peakabs32":
        return [min(max([abs(int(v)) for v in x], default=0), 2 ** 31 - 1)]
    if op == "peak16":
        return [max(list(x), default=-32768)]
    if op == "peak32":
        return [max(list(x), default=-2 ** 31)]
    if op == "lowest16":
        return [min(list(x), default=32767)]
    if op == "lowest32":
        return [min(list(x), default=2 ** 31 - 1)]
    if op == "peakabsindex16":
        mags = [abs(int(v)) for v in x]
        return [int(np.argmax(mags)) if n else 0]
    if op in ("peakindex16", "peakindex32"):
        return [int(np.argmax(np.array(x, dtype=np.int64))) if n else 0]
    if op in ("lowestindex16", "lowestindex32"):
        return [int(np.argmin(np.array(x, dtype=np.int64))) if n else 0]
    if op == "crosscorr":
        lags, shift, step, offset = args
        out = []
        for k in range(lags):
            base = offset + k * step
            seg = y[base:base + n]
            out.append(int(w32(sum(asr(x * seg, shift)) if n else 0)))
        return out
    if op == "decimate":
        outlen, factor, delay, offset, count = args
        coef = y
        out = []
        for m in range(outlen):
            i = offset + delay + m * factor
            acc = 2048 + sum(int(coef[j]) * int(x[i - j]) for j in range(count))
            acc = int(w32(acc))
            if acc > 134217727:
                out.append(32767)
            elif (acc >> 12) <= -32768:
                out.append(-32768)
            else:
                out.append(acc >> 12)
        return out
    if op == "filterma":
        offset, length = args
        coef = y
        out = []
        for i in range(length):
            p = offset + i
            acc = int(w32(sum(int(coef[j]) * int(x[p - j])
                              for j in range(len(coef)))))
            out.append(int(round12(acc)) if len(coef) else 0)
        return out
    if op == "filterar":
        # x: input; vecs[2]: output history (count - 1 values, oldest first).
        coef = y
        hist = [int(v) for v in vecs[2]] if len(vecs) > 2 else []
        outs = list(hist)
        for i in range(n):
            acc = int(coef[0]) * int(x[i])
            for j in range(1, len(coef)):
                acc -= int(coef[j]) * outs[len(outs) - j]
            outs.append(int(round12(acc)))
        return outs[len(hist):]
    if op == "dotscaled":
        s = int(sum(asr(x * y, args[0]))) if n else 0
        return [max(min(s, 2 ** 31 - 1), -2 ** 31)]
    if op == "squarescaling":
        count = args[0]
        m = max([abs(int(v)) for v in x], default=-1)
        bits = int(count).bit_length()
        t = norm32(m * m)
        return [0 if m == 0 or t > bits else bits - t]
    if op == "energy":
        m = max([abs(int(v)) for v in x], default=-1)
        bits = int(n).bit_length()
        t = norm32(m * m)
        s = 0 if m == 0 or t > bits else bits - t
        total = sum(((int(v) * int(v)) % I32) >> s for v in x)
        return [int(w32(total)), s]
    if op == "sqrt":
        return [sqrt_part(int(v)) for v in x]
    if op == "fft":
        a = np.array(vecs[0], dtype=np.float64)
        spec = np.fft.rfft(a)
        m = len(a)
        out = np.zeros(m)
        out[0] = spec[0].real
        out[1] = spec[m // 2].real
        for k in range(1, m // 2):
            out[2 * k] = spec[k].real
            out[2 * k + 1] = -spec[k].imag
        return [repr(float(v)) for v in out]
    if op == "levinson":
        order = args[0]
        r = np.array(vecs[0], dtype=np.float64)
        toeplitz = np.array([[r[abs(i - j)] for j in range(order)]
                             for i in range(order)])
        a = np.linalg.solve(toeplitz, -r[1:order + 1])
        return [repr(float(v) * 4096.0) for v in a]
    raise ValueError("unknown op " + op)


def main():
    with open(sys.argv[1]) as f, open(sys.argv[2], "w") as out:
        for line in f:
            parts = line.rstrip("\n").split("|")
            head = parts[0].split()
            op, args = head[0], [int(v) for v in head[1:]]
            vecs = []
            for p in parts[1:]:
                vals = p.split()
                if op == "fft":
                    vecs.append([float(v) for v in vals])
                else:
                    vecs.append([int(v) for v in vals])
            result = run(op, args, vecs)
            out.write(" ".join(str(v) for v in result) + "\n")


if __name__ == "__main__":
    main()
