#!/usr/bin/python3
"""numpy model of the echo canceller's delay estimator
(voice/aec/aecx/echo_delay_estimator), block by block.

Usage: delay_estimator_model.py OUTDIR MODE LEVEL LAGS FIRST_BIN STRIDE

Makes a seeded far end (random complex spectra, magnitudes about 1000) and
its echo through two taps (0.5 at the delay, 0.12 two blocks later) plus a
little noise, with the delay moving 3, 6, 7, 9, 6, 20, 12, 11, 3 blocks, a
stretch of render silence and one of capture silence; runs the estimator in
the
estimator's own single precision (the coherence sums in double) and writes
little-endian files for the test:
  params.txt     blocks ring_size
  render.f32     blocks x 514 render spectra (re 0..256, im 0..256)
  render_pow.f32 blocks x 257 their powers
  capture.f32    blocks x 514 capture spectra
  capture_pow.f32 blocks x 257 their powers
  step_down.i32  blocks: allow_step_down of each block
  result.i32     blocks x 5: returned value, held step, lag decreased, lag
                 alert, current lag
  scores.f32     blocks x LAGS lag scores after the block
  flags.i32      blocks x LAGS candidate flags after the block
The test's rings: the capture rings hold 4 blocks, the render rings
ring_size; both are written backwards and the render read position is the
newest block.
"""
import os
import sys

import numpy as np

F = np.float32
BINS = 257
WEIGHTS = [F(v) for v in (0.091912, 0.089842, 0.083837, 0.074484, 0.062697,
                          0.049632, 0.036567, 0.024781, 0.015427, 0.009422,
                          0.007353)]
SEGMENTS = ((3, 40), (6, 100), (7, 100), (9, 100), (6, 20), (20, 100),
            (12, 100), (11, 100), (-1, 12), (3, 100), (-2, 8), (3, 30))
RING = 100


def make_inputs(rng):
    blocks = sum(n for _, n in SEGMENTS)
    shape = (blocks, BINS)
    x = rng.normal(0, 1000, shape) + 1j * rng.normal(0, 1000, shape)
    y = np.zeros(shape, complex)
    t = 0
    delay = 0
    for d, n in SEGMENTS:
        for _ in range(n):
            if d == -1:
                x[t] = 0  # render silence
            if d >= 0:
                delay = d
            if d != -2:
                if t - delay >= 0:
                    y[t] += 0.5 * x[t - delay]
                if t - delay - 2 >= 0:
                    y[t] += 0.12 * x[t - delay - 2]
                y[t] += rng.normal(0, 20, BINS) + 1j * rng.normal(0, 20, BINS)
            t += 1
    xr = (x.real.astype(F) + 1j * x.imag.astype(F))
    yr = (y.real.astype(F) + 1j * y.imag.astype(F))
    x2 = xr.real.astype(F) ** 2 + xr.imag.astype(F) ** 2
    y2 = yr.real.astype(F) ** 2 + yr.imag.astype(F) ** 2
    step_down = (rng.random(blocks) < 0.5).astype(np.int32)
    return xr, x2.astype(F), yr, y2.astype(F), step_down


def bit_spectrum(p, first, stride, render, energy_test, two_level):
    bias = F(1e-7) if render else F(-1e-7)
    bits = 0
    count = 0
    total = F(0)
    for k in range(32):
        b = first + k * stride
        mean = WEIGHTS[0] * p[b]
        for d in range(1, 11):
            mean = F(mean + WEIGHTS[d] * F(p[b - d] + p[b + d]))
        if F(p[b] + bias) > mean:
            bits |= 1 << k
            count += 1
        total = F(total + p[b])
    density = F(count) * F(0.03125)
    quiet = False
    if energy_test:
        limit = F(100) if not render else (F(15) if two_level else F(10))
        quiet = F(total * F(1.0 / 32768.0)) < limit
    return (not quiet and density > F(0.1) and density < F(0.9)), bits


class Estimator:
    def __init__(self, lags, first, stride, level):
        self.n = lags
        self.first = first
        self.stride = stride
        self.two_level = level < 2
        self.scores = [F(0.5)] * lags
        self.hits = [0] * lags
        self.updates = 0
        self.cap_pos = 0
        self.cap = [(False, 0)] * 5
        self.ren_pos = 0
        self.ren = [(False, 0)] * (lags + 4)
        self.sim = [F(0)] * lags
        self.smooth = [F(0)] * lags
        self.smax, self.sidx = F(0), 0
        self.active = True
        self.current = 0
        self.held_score = F(0)
        self.held_step = 0
        self.decreased = False
        self.alert = False

    def estimate(self, t, x, x2, y, y2, mode, step_down):
        cmode = mode == 3
        tl = self.two_level
        self.cap_pos = (self.cap_pos + 1) % 5
        self.cap[self.cap_pos] = bit_spectrum(
            y2[t], self.first, self.stride, False, not cmode, tl)
        self.ren_pos = (self.ren_pos + 1) % (self.n + 4)
        self.ren[self.ren_pos] = bit_spectrum(
            x2[t], self.first, self.stride, True, not cmode, tl)
        # Similarity.
        per_pair = not cmode and tl
        cmax, cidx, zeros = F(0), 0, 0
        for lag in range(self.n):
            agree, pairs = 0, 0
            for j in range(5):
                cv, cb = self.cap[(self.cap_pos - j) % 5]
                rv, rb = self.ren[(self.ren_pos - lag - j) % (self.n + 4)]
                if cv and rv:
                    pairs += 1
                    agree += 32 - bin(cb ^ rb).count("1")
            if per_pair:
                v = F(0) if pairs == 0 else F(F(agree) / F(F(32) * F(pairs)))
            else:
                v = F(F(agree) / F(160))
            self.sim[lag] = v
            if v > cmax:
                cmax, cidx = v, lag
            zeros += v == 0
        self.active = F(F(zeros) / F(self.n)) <= F(0.95)
        if cmax > (F(0.85) if cmode else F(0.7)):
            if self.updates < 4:
                a = F(0.3)
            elif self.updates < 20:
                a = F(0.6)
            else:
                a = F(0.987) if cmode else F(0.95)
            self.updates = min(self.updates + 1, 20)
            self.smax, self.sidx = F(0), 0
            for lag in range(self.n):
                v = F(F(F(1) - a) * self.sim[lag]) + F(a * self.smooth[lag])
                self.smooth[lag] = F(v)
                if v > self.smax:
                    self.smax, self.sidx = F(v), lag
        # Candidates.
        cands = []
        floor = F(0.7) if cmode else F(0.63)
        lim1 = max(F(F(0.7) * cmax), floor)
        for lag in range(max(cidx - 4, 0), min(cidx + 3, self.n - 1) + 1):
            if self.sim[lag] > lim1:
                cands.append(lag)
        lim2 = max(F(F(0.85) * self.smax), floor)
        w = 4 if cmode or tl else 2
        for lag in range(max(self.sidx - w, 0),
                         min(self.sidx + w - 1, self.n - 1) + 1):
            if len(cands) >= 15:
                break
            if lag not in cands and self.smooth[lag] > lim2:
                cands.append(lag)
        if (cmode or not tl) and self.sidx not in cands:
            cands.append(self.sidx)
        if cmode:
            h = max(lim1, lim2)
            while len(cands) < 15:
                best, best_lag = F(0.1), -1
                for lag in range(self.n):
                    if lag in cands:
                        continue
                    v = max(self.sim[lag], self.smooth[lag])
                    if v <= h:
                        v = F(0)
                    if v > best:
                        best, best_lag = v, lag
                if best_lag < 0 or best <= h:
                    break
                cands.append(best_lag)
        self.flags = [1 if lag in cands else 0 for lag in range(self.n)]
        if cmode:
            return len(cands)
        # Coherence.
        coh = {}
        for lag in cands:
            cross, prod = 0.0, 0.0
            for i in range(40):
                k = 32 + 2 * i
                cre = cim = sy = sx = 0.0
                for j in range(3):
                    yv = y[t - j] if t - j >= 0 else 0j
                    xv = x[t - lag - j] if t - lag - j >= 0 else 0j
                    py = float(y2[t - j][k]) if t - j >= 0 else 0.0
                    px = float(x2[t - lag - j][k]) if t - lag - j >= 0 else 0.0
                    yr, yi = (float(yv[k].real), float(yv[k].imag)) \
                        if t - j >= 0 else (0.0, 0.0)
                    xr, xi = (float(xv[k].real), float(xv[k].imag)) \
                        if t - lag - j >= 0 else (0.0, 0.0)
                    cre += yr * xr + yi * xi
                    cim += yi * xr - yr * xi
                    sy += py
                    sx += px
                cross += cre * cre + cim * cim
                prod += sy * sx
            coh[lag] = F(cross / (prod + 1e-10))
        best = max([F(0)] + list(coh.values()))
        # Scores.
        if best > (F(0.8) if tl else F(0.9)) and self.active:
            if self.updates < 5:
                r = F(0.3)
            elif self.updates < 20:
                r = F(0.6)
            else:
                r = F(0.975) if tl else F(0.987)
            if not tl:
                for lag in range(self.n):
                    if lag not in cands and self.scores[lag] > F(0.75):
                        self.scores[lag] = F(self.scores[lag] * F(0.99))
            else:
                for lag in range(max(self.current - 2, 0),
                                 min(self.current + 3, self.n - 1) + 1):
                    if lag not in cands and self.scores[lag] > F(0.6):
                        self.scores[lag] = F(self.scores[lag] * F(0.99))
            for lag in cands:
                self.scores[lag] = F(F(F(1) - r) * coh[lag]) + \
                    F(r * self.scores[lag])
        # Decision.
        result = 0
        for lag in range(1, self.n):
            if self.scores[lag] > self.scores[result]:
                result = lag
        s = self.scores[result]
        if tl:
            if self.current > 0 and s < F(F(0.9) * self.held_score):
                result = self.current
            if result != self.current:
                self.held_score = max(s, F(0.8))
            for lag in range(self.n):
                self.hits[lag] = self.hits[lag] + 1 if lag == result else 0
            if self.hits[result] < 11:
                result = self.current
        diff = result - self.current
        self.held_step = 0
        from_score = True
        rules = True
        if tl:
            if result >= 3 and diff in (1, 2):
                self.held_step = diff
                result = self.current
        elif result >= 3 and diff == 1:
            self.held_step = 1
            result = self.current
            rules = False
        if rules:
            if step_down:
                if diff == -1:
                    self.decreased = True
                elif diff >= 2:
                    self.decreased = False
                    self.alert = True
                    from_score = False
            elif diff >= 2:
                self.alert = True
                from_score = False
        if from_score and result in (0, 1):
            self.alert = self.scores[result] > F(0.8)
        self.current = result
        return result


def main():
    out = sys.argv[1]
    mode, level, lags, first, stride = (int(v) for v in sys.argv[2:7])
    rng = np.random.default_rng(37119)
    x, x2, y, y2, step_down = make_inputs(rng)
    est = Estimator(lags, first, stride, level)
    results, scores, flags = [], [], []
    for t in range(len(x)):
        r = est.estimate(t, x, x2, y, y2, mode, bool(step_down[t]))
        results.append([r, est.held_step, int(est.decreased), int(est.alert),
                        est.current])
        scores.append(list(est.scores))
        flags.append(est.flags)

    def split(z):
        return np.concatenate([z.real, z.imag], axis=1)

    with open(os.path.join(out, "params.txt"), "w") as p:
        p.write("%d %d\n" % (len(x), RING))
    for name, arr, kind in (
            ("render.f32", split(x), "<f4"), ("render_pow.f32", x2, "<f4"),
            ("capture.f32", split(y), "<f4"), ("capture_pow.f32", y2, "<f4"),
            ("step_down.i32", step_down, "<i4"),
            ("result.i32", np.array(results), "<i4"),
            ("scores.f32", np.array(scores, dtype=np.float32), "<f4"),
            ("flags.i32", np.array(flags), "<i4")):
        np.asarray(arr).astype(kind).tofile(os.path.join(out, name))


if __name__ == "__main__":
    main()
