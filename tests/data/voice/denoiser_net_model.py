#!/usr/bin/python3
"""Model of the neural denoiser's network, for the voice tests.

Usage: denoiser_net_model.py WEIGHTS FEATURES OUT

WEIGHTS is a denoiser table file ("VDNW", version 1: six layers, each an
8-octet header of kind, activation, reserved, inputs, neurons, then its
int8 values). FEATURES holds frames of 42 float32 features. For every frame
in order, starting from zero states, OUT receives 119 float32 values: the
22 band gains, the voice probability and the three GRU states (32 each,
A, B, C) after the frame.

The arithmetic is float64: bias + sum(weight * input), times 1/256; the GRU
applies the reset gate to the state before the recurrent product; tanh and
sigmoid use the 201-entry table rule (T[i] = tanh(0.04 i) to six decimals,
y + d (1 - y^2) (1 - y d)).
"""
import struct
import sys

import numpy as np

TABLE = np.round(np.tanh(0.04 * np.arange(201)) * 1e6) / 1e6


def tanh_approx(x):
    x = np.asarray(x, dtype=np.float64)
    out = np.empty_like(x)
    for k, v in np.ndenumerate(x):
        if not v < 8:
            out[k] = 1.0
        elif not v > -8:
            out[k] = -1.0
        else:
            a = abs(v)
            i = int(np.floor(25 * a + 0.5))
            i = min(200, max(0, i))
            d = a - 0.04 * i
            y = TABLE[i]
            out[k] = np.sign(v) * (y + d * (1 - y * y) * (1 - y * d))
    return out


def sigmoid_approx(x):
    x = np.asarray(x, dtype=np.float64)
    out = np.empty_like(x)
    for k, v in np.ndenumerate(x):
        e = 0.5 * v
        if not e < 8:
            out[k] = 1.0
        elif not e > -8:
            out[k] = 0.0
        else:
            out[k] = 0.5 + 0.5 * tanh_approx(np.array([e]))[0]
    return out


def activate(x, code):
    if code == 0:
        return tanh_approx(x)
    if code == 1:
        return sigmoid_approx(x)
    if code == 2:
        return np.maximum(0.0, x)
    return x


def read_layers(path):
    data = open(path, 'rb').read()
    assert data[:4] == b'VDNW'
    assert struct.unpack('<I', data[4:8])[0] == 1
    pos = 8
    layers = []
    for _ in range(6):
        kind, act, _res, m, n = struct.unpack('<BBHHH', data[pos:pos + 8])
        pos += 8
        if kind == 0:
            count = n + m * n
        else:
            count = 3 * n + m * 3 * n + n * 3 * n
        v = np.frombuffer(data[pos:pos + count], dtype=np.int8).astype(
            np.float64)
        pos += count
        if kind == 0:
            layers.append(('dense', act, m, n, v[:n], v[n:].reshape(m, n)))
        else:
            layers.append(('gru', act, m, n, v[:3 * n],
                           v[3 * n:3 * n + m * 3 * n].reshape(m, 3 * n),
                           v[3 * n + m * 3 * n:].reshape(n, 3 * n)))
    assert pos == len(data)
    return layers


def dense(layer, x):
    _, act, _m, _n, b, w = layer
    return activate((b + x @ w) / 256.0, act)


def gru(layer, s, x):
    _, act, _m, n, b, w, u = layer
    z = sigmoid_approx((b[:n] + x @ w[:, :n] + s @ u[:, :n]) / 256.0)
    r = sigmoid_approx((b[n:2 * n] + x @ w[:, n:2 * n] +
                        s @ u[:, n:2 * n]) / 256.0)
    h = activate((b[2 * n:] + x @ w[:, 2 * n:] + (s * r) @ u[:, 2 * n:]) /
                 256.0, act)
    return z * s + (1 - z) * h


def main():
    layers = read_layers(sys.argv[1])
    feats = np.fromfile(sys.argv[2], dtype=np.float32).astype(
        np.float64).reshape(-1, 42)
    sa = np.zeros(32)
    sb = np.zeros(32)
    sc = np.zeros(32)
    out = []
    for f in feats:
        x0 = dense(layers[0], f)
        sa = gru(layers[1], sa, x0)
        vad = dense(layers[5], sa)
        sb = gru(layers[2], sb, x0 + sa)
        sc = gru(layers[3], sc, x0 + sa + sb)
        gains = dense(layers[4], sc)
        out.append(np.concatenate([gains, vad, sa, sb, sc]))
    np.asarray(out, dtype=np.float32).tofile(sys.argv[3])


if __name__ == '__main__':
    main()
