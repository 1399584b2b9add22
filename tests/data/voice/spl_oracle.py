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


# --- Resampler paths, by-two routines and QMF pair, from their definitions.

SET_A = (3050, 9368, 15063)
SET_B = (821, 6110, 12382)
SET_C = (12199, 37471, 60255)
SET_D = (3284, 24441, 49528)
SET_E = (6418, 36982, 57261)
SET_F = (21333, 49062, 63010)

K48_32 = ((778, -2050, 1087, 23285, 12903, -3783, 441, 222),
          (222, 441, -3783, 12903, 23285, 1087, -2050, 778))
K32_24 = ((767, -2362, 2434, 24406, 10620, -3838, 721, 90),
          (386, -381, -2646, 19062, 19062, -2646, -381, 386),
          (90, 721, -3838, 10620, 24406, 2434, -2362, 767))
K44_32 = ((117, -669, 2245, -6183, 26267, 13529, -3245, 845, -138),
          (-101, 612, -2283, 8532, 29790, -5138, 1789, -524, 91),
          (50, -292, 1016, -3064, 32010, 3933, -1147, 315, -53),
          (-156, 974, -3863, 18603, 21691, -6246, 2353, -712, 126))
K32_22 = ((127, -712, 2359, -6333, 23456, 16775, -3695, 945, -154),
          (-39, 230, -830, 2785, 32366, -2324, 760, -218, 38),
          (117, -663, 2222, -6133, 26634, 13070, -3174, 831, -137),
          (-77, 457, -1677, 5958, 31175, -4136, 1405, -408, 71),
          (98, -560, 1900, -5406, 29240, 9423, -2480, 663, -110))


def i32(x):
    return int(w32(x))


def s16(x):
    return max(-32768, min(32767, x))


def q15(x):
    return x * 32768 + 16384


def chain14(x, s, o, c):
    """One value through the Q14 chain with state s[o..o+3]."""
    d = i32(x - s[o + 1])
    d = i32(d + 8192) >> 14
    t1 = i32(s[o] + d * c[0])
    s[o] = x
    d = i32(t1 - s[o + 2]) >> 14
    if d < 0:
        d += 1
    t2 = i32(s[o + 1] + d * c[1])
    s[o + 1] = t1
    d = i32(t2 - s[o + 3]) >> 14
    if d < 0:
        d += 1
    s[o + 3] = i32(s[o + 2] + d * c[2])
    s[o + 2] = t2
    return s[o + 3]


def halve_short_to_int(x, s):
    return [i32((chain14(q15(x[2 * i]), s, 0, SET_A) >> 1) +
                (chain14(q15(x[2 * i + 1]), s, 4, SET_B) >> 1))
            for i in range(len(x) // 2)]


def halve_int_to_short(x, s):
    x = list(x)
    half = len(x) // 2
    for i in range(half):
        x[2 * i] = chain14(x[2 * i], s, 0, SET_A) >> 1
    for i in range(half):
        x[2 * i + 1] = chain14(x[2 * i + 1], s, 4, SET_B) >> 1
    return [s16(i32(x[2 * i] + x[2 * i + 1]) >> 15) for i in range(half)]


def double(x, s, convert, store):
    out = [0] * (2 * len(x))
    for i, v in enumerate(x):
        out[2 * i] = store(chain14(convert(v), s, 4, SET_B))
    for i, v in enumerate(x):
        out[2 * i + 1] = store(chain14(convert(v), s, 0, SET_A))
    return out


def half_band(x, s, convert):
    half = len(x) // 2
    out = [0] * len(x)
    fed = s[12]
    for i in range(half):
        out[2 * i] = chain14(fed, s, 0, SET_A) >> 1
        fed = convert(x[2 * i + 1])
    for i in range(half):
        b = chain14(convert(x[2 * i]), s, 4, SET_B)
        out[2 * i] = i32(out[2 * i] + (b >> 1)) >> 15
    for i in range(half):
        out[2 * i + 1] = chain14(convert(x[2 * i]), s, 8, SET_A) >> 1
    for i in range(half):
        b = chain14(convert(x[2 * i + 1]), s, 12, SET_B)
        out[2 * i + 1] = i32(out[2 * i + 1] + (b >> 1)) >> 15
    return out


def dot(inp, base, row, direction=1):
    return i32(16384 + sum(c * inp[base + direction * k]
                           for k, c in enumerate(row)))


def kernel_48_32(inp, base, blocks):
    out = []
    for m in range(blocks):
        b = base + 3 * m
        out += [dot(inp, b, K48_32[0]), dot(inp, b + 1, K48_32[1])]
    return out


def kernel_32_24(inp, base, blocks):
    out = []
    for m in range(blocks):
        b = base + 4 * m
        out += [dot(inp, b + r, K32_24[r]) for r in range(3)]
    return out


def kernel_44_32(inp, base, blocks):
    out = []
    for m in range(blocks):
        b = base + 11 * m
        o = [0] * 8
        o[0] = i32(inp[b + 3] * 32768 + 16384)
        o[4] = dot(inp, b + 5, K44_32[3])
        o[1] = dot(inp, b + 0, K44_32[0])
        o[7] = dot(inp, b + 17, K44_32[0], -1)
        o[2] = dot(inp, b + 2, K44_32[1])
        o[6] = dot(inp, b + 15, K44_32[1], -1)
        o[3] = dot(inp, b + 3, K44_32[2])
        o[5] = dot(inp, b + 14, K44_32[2], -1)
        out += o
    return out


def kernel_32_22(inp, base, blocks, to_short):
    out = []
    pairs = ((0, 22, 1, 10), (2, 20, 2, 9), (3, 19, 3, 8), (5, 17, 4, 7),
             (6, 16, 5, 6))
    for m in range(blocks):
        b = base + 16 * m
        o = [0] * 11
        o[0] = s16(inp[b + 3]) if to_short else i32(inp[b + 3] * 32768 + 16384)
        for row, (fwd, back, lo, hi) in enumerate(pairs):
            o[lo] = dot(inp, b + fwd, K32_22[row])
            o[hi] = dot(inp, b + back, K32_22[row], -1)
            if to_short:
                o[lo] = s16(o[lo] >> 15)
                o[hi] = s16(o[hi] >> 15)
        out += o
    return out


def ident(v):
    return v


def shr15(v):
    return v >> 15


def shr15_sat(v):
    return s16(v >> 15)


class PathState:
    def __init__(self, sizes):
        self.parts = [[0] * n for n in sizes]


def hand_over(tmp, slot, last, history):
    """History into tmp[slot..slot+7], then tmp[last..last+7] kept."""
    tmp[slot:slot + 8] = history[:]
    history[:] = tmp[last:last + 8]


def path_block(name, x, st):
    p = st.parts
    if name == "48To16":
        tmp = [0] * 496
        tmp[16:496] = half_band(x, p[0], q15)
        hand_over(tmp, 8, 488, p[1])
        tmp[0:320] = kernel_48_32(tmp, 8, 160)
        return halve_int_to_short(tmp[0:320], p[2])
    if name == "16To48":
        tmp = [0] * 336
        tmp[16:336] = double(x, p[0], q15, shr15)
        hand_over(tmp, 8, 328, p[1])
        tmp[0:240] = kernel_32_24(tmp, 8, 80)
        return double(tmp[0:240], p[2], ident, shr15_sat)
    if name == "48To8":
        tmp = [0] * 496
        tmp[256:496] = halve_short_to_int(x, p[0])
        tmp[16:256] = half_band(tmp[256:496], p[1], ident)
        hand_over(tmp, 8, 248, p[2])
        tmp[0:160] = kernel_48_32(tmp, 8, 80)
        return halve_int_to_short(tmp[0:160], p[3])
    if name == "8To48":
        tmp = [0] * 424
        tmp[264:424] = double(x, p[0], q15, shr15)
        hand_over(tmp, 256, 416, p[1])
        tmp[240:360] = kernel_32_24(tmp, 256, 40)
        tmp[0:240] = double(tmp[240:360], p[2], ident, ident)
        return double(tmp[0:240], p[3], ident, shr15_sat)
    if name == "22To16":
        out = []
        for k in range(5):
            tmp = [0] * 104
            tmp[16:104] = double(x[44 * k:44 * k + 44], p[0], q15, shr15)
            hand_over(tmp, 8, 96, p[1])
            tmp[0:64] = kernel_44_32(tmp, 8, 8)
            out += halve_int_to_short(tmp[0:64], p[2])
        return out
    if name == "16To22":
        out = []
        for k in range(4):
            tmp = [0] * 88
            tmp[8:88] = double(x[40 * k:40 * k + 40], p[0], q15, shr15)
            hand_over(tmp, 0, 80, p[1])
            out += kernel_32_22(tmp, 0, 5, True)
        return out
    if name == "22To8":
        out = []
        for k in range(2):
            tmp = [0] * 126
            tmp[16:126] = half_band(x[110 * k:110 * k + 110], p[0], q15)
            hand_over(tmp, 8, 118, p[1])
            tmp[0:80] = kernel_44_32(tmp, 8, 10)
            out += halve_int_to_short(tmp[0:80], p[2])
        return out
    if name == "8To22":
        out = []
        for k in range(2):
            tmp = [0] * 98
            tmp[18:98] = double(x[40 * k:40 * k + 40], p[0], q15, shr15)
            hand_over(tmp, 10, 90, p[1])
            mid = kernel_32_22(tmp, 10, 5, False)
            out += double(mid, p[2], ident, shr15_sat)
        return out
    raise ValueError(name)


PATHS = {
    "48To16": (480, (16, 8, 8)), "16To48": (160, (8, 8, 8)),
    "48To8": (480, (8, 16, 8, 8)), "8To48": (80, (8, 8, 8, 8)),
    "22To16": (220, (8, 8, 8)), "16To22": (160, (8, 8)),
    "22To8": (220, (16, 8, 8)), "8To22": (80, (8, 8, 8)),
}


def scale16(d, c):
    return (d >> 16) * c + (((d & 0xFFFF) * c) >> 16)


def chain16(x, s, o, c):
    t1 = i32(s[o] + scale16(i32(x - s[o + 1]), c[0]))
    s[o] = x
    t2 = i32(s[o + 1] + scale16(i32(t1 - s[o + 2]), c[1]))
    s[o + 1] = t1
    s[o + 3] = i32(s[o + 2] + scale16(i32(t2 - s[o + 3]), c[2]))
    s[o + 2] = t2
    return s[o + 3]


def satsub(a, b):
    return max(-2 ** 31, min(2 ** 31 - 1, a - b))


def allpass_qmf(data, c, w):
    n = len(data)
    cur = list(data)
    for section in range(3):
        ws = 2 * section
        out = [0] * n
        out[0] = i32(w[ws] + scale16(satsub(cur[0], w[ws + 1]), c[section]))
        for k in range(1, n):
            out[k] = i32(cur[k - 1] +
                         scale16(satsub(cur[k], out[k - 1]), c[section]))
        w[ws] = cur[n - 1]
        w[ws + 1] = out[n - 1]
        cur = out
    return cur


def run_resample(op, args, vecs):
    x = [int(v) for v in vecs[0]] if vecs else []
    if op == "path":
        name = PATH_NAMES[args[0]]
        block, sizes = PATHS[name]
        st = PathState(sizes)
        out = []
        for b in range(len(x) // block):
            out += path_block(name, x[b * block:(b + 1) * block], st)
        return out
    if op == "down2":
        s = [0] * 8
        return [s16((chain16(x[2 * i] * 1024, s, 0, SET_C) +
                     chain16(x[2 * i + 1] * 1024, s, 4, SET_D) + 1024) >> 11)
                for i in range(len(x) // 2)]
    if op == "up2":
        s = [0] * 8
        out = []
        for v in x:
            out.append(s16((chain16(v * 1024, s, 0, SET_D) + 512) >> 10))
            out.append(s16((chain16(v * 1024, s, 4, SET_C) + 512) >> 10))
        return out
    if op == "qmf":
        # Analysis then synthesis block by block (args[0] samples a block);
        # the result is low, high and the merged output of every block.
        block = args[0]
        a1, a2, s1, s2 = [0] * 6, [0] * 6, [0] * 6, [0] * 6
        lows, highs, outs = [], [], []
        for b in range(len(x) // block):
            blk = x[b * block:(b + 1) * block]
            band = block // 2
            f1 = allpass_qmf([blk[2 * i + 1] * 1024 for i in range(band)],
                             SET_E, a1)
            f2 = allpass_qmf([blk[2 * i] * 1024 for i in range(band)],
                             SET_F, a2)
            low = [s16((f1[i] + f2[i] + 1024) >> 11) for i in range(band)]
            high = [s16((f1[i] - f2[i] + 1024) >> 11) for i in range(band)]
            g1 = allpass_qmf([(low[i] + high[i]) * 1024 for i in range(band)],
                             SET_F, s1)
            g2 = allpass_qmf([(low[i] - high[i]) * 1024 for i in range(band)],
                             SET_E, s2)
            out = []
            for i in range(band):
                out.append(s16((g2[i] + 512) >> 10))
                out.append(s16((g1[i] + 512) >> 10))
            lows += low
            highs += high
            outs += out
        return lows + highs + outs
    return None


PATH_NAMES = ["48To16", "16To48", "48To8", "8To48", "22To16", "16To22",
              "22To8", "8To22"]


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
            result = run_resample(op, args, vecs)
            if result is None:
                result = run(op, args, vecs)
            out.write(" ".join(str(v) for v in result) + "\n")


if __name__ == "__main__":
    main()
