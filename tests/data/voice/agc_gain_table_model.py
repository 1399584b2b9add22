#!/usr/bin/python3
"""Integer model of the AGC compressor's 32-entry gain table.

Written from the table's definition (ratio 3, Q14 levels, the log2(1 + e^k)
generating table, the limiter line and the piecewise-linear 2^x), with
Python integers and explicit truncation, independent of the C++ code.

Each input line holds "compression_gain_db target_level_dbfs limiter
analog_target"; each output line holds the 32 table entries (Q16), or
"-1" when the compression gain leaves the table.

Usage: agc_gain_table_model.py CASES OUT
"""
import sys

import numpy as np


def log_table(k):
    # round(256 * log2(1 + e^k)) in Q8.
    return int(np.round(256.0 * np.log2(1.0 + np.exp(np.float64(k)))))


def tdiv(a, b):
    q = abs(a) // abs(b)
    return q if (a >= 0) == (b >= 0) else -q


def leading_zeros(x):
    # Of a 32-bit unsigned value; 0 for 0 (only non-zero values reach it).
    return 0 if x == 0 else 32 - x.bit_length()


def sign_bits(x):
    # Left shift that normalises a signed 32-bit value; 0 for 0.
    if x == 0:
        return 0
    if x < 0:
        x = ~x
    return 31 - x.bit_length()


def shift(value, n):
    return value << n if n >= 0 else value >> -n


def gain_table(g, t, limiter, a):
    max_gain = max(a - t, (a - t) + tdiv(2 * (g - a) + 1, 3))
    diff_gain = tdiv(2 * g + 1, 3)
    if diff_gain < 0 or diff_gain > 127:
        return None
    limiter_index = 2 + tdiv(a * 8192, 24660)
    limiter_level = t
    const_max_gain = log_table(diff_gain)
    den = 20 * const_max_gain
    out = []
    for i in range(32):
        in_level = diff_gain * 16384 - tdiv(98642 * (i - 1) + 1, 3)
        m = abs(in_level)
        p, f = m >> 14, m & 16383
        u = (log_table(p + 1) - log_table(p)) * f + log_table(p) * 16384
        approx = u >> 8
        if in_level < 0:
            n = leading_zeros(m)
            remembered = 0
            if n < 15:
                w = (m >> (15 - n)) * 23637
                if n < 9:
                    remembered = 9 - n
                    u >>= remembered
                else:
                    w >>= n - 9
            else:
                w = (m * 23637) >> 6
            approx = (u - w) >> (8 - remembered) if u > w else 0
        num = max_gain * const_max_gain * 64 - approx * diff_gain
        if abs(num) > (den >> 8):
            s = sign_bits(num)
        else:
            s = sign_bits(den) + 8
        num <<= s
        y = tdiv(num, shift(den, s - 9))
        y = (y + 1) >> 1 if y >= 0 else -((1 - y) >> 1)
        if limiter and i < limiter_index:
            y = tdiv((i - 1) * 49321 - limiter_level * 16384 + 10, 20)
        if y < 39001:
            e = (y * 54426 + 8192) >> 14
        else:
            e = ((y >> 1) * 54426 + 4096) >> 13
        e += 16 * 16384
        ip, fp = e >> 14, e & 16383
        if fp & 8192:
            fp = 16384 - (((16384 - fp) * 9951) >> 13)
        else:
            fp = (fp * 6433) >> 13
        out.append((1 << ip) + shift(fp, ip - 14))
    return out


def main():
    with open(sys.argv[1]) as cases, open(sys.argv[2], "w") as results:
        for line in cases:
            g, t, limiter, a = (int(v) for v in line.split())
            table = gain_table(g, t, limiter, a)
            results.write("-1\n" if table is None else
                          " ".join(str(v) for v in table) + "\n")


if __name__ == "__main__":
    main()
