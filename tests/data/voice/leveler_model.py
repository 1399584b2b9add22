#!/usr/bin/python3
"""float32 model of the speech leveler's processing (voice/dsp/speech_leveler).

Usage: leveler_model.py OUTDIR

Reads OUTDIR/params.txt, "name value" lines with the leveler's stored
parameters (coefficients, powers and sample counts as the C++ code derived
them, so only the processing is modelled), OUTDIR/input.f32 (channels x n
float32 samples, channel-major), and OUTDIR/calls.txt, one line per
leveler_process call: "count activity fast" (activity -1: none given; fast 1:
leveler_start_fast before the call).

Writes OUTDIR/output.f32 (channels x n float32) and OUTDIR/state.f32 (the
final fast power, slow power, trend, gate and limiter gain).
"""
import os
import sys

import numpy as np

F = np.float32


def main():
    out = sys.argv[1]
    p = {}
    with open(os.path.join(out, "params.txt")) as f:
        for line in f:
            name, value = line.split()
            p[name] = float(value)
    channels = int(p["channels"])
    x = np.fromfile(os.path.join(out, "input.f32"), "<f4").reshape(channels, -1)
    calls = np.loadtxt(os.path.join(out, "calls.txt"), dtype=int, ndmin=2)
    y = np.zeros_like(x)

    sets = {}
    for kind in ("normal", "fast"):
        sets[kind] = {k: F(p[kind + "_" + k]) for k in (
            "gate_power", "max_gain", "min_gain", "fast_coef",
            "slow_steady_coef", "slow_trend_coef", "trend_coef")}
    target, floor, clip = F(p["target_power"]), F(p["power_floor"]), F(p["output_clip"])
    up, down = F(p["up_ratio"]), F(p["down_ratio"])
    g_att, g_rel = F(p["gate_attack_coef"]), F(p["gate_release_coef"])
    hold_n = int(p["gate_hold_samples"])
    fast_n = int(p["fast_start_samples"])
    ceiling = F(p["ceiling"])
    l_att, l_rel = F(p["limiter_attack_coef"]), F(p["limiter_release_coef"])
    att_hold_n, rel_hold_n = int(p["attack_hold_samples"]), int(p["release_hold_samples"])
    delay = int(p["delay"])

    fast_power = slow = trend = gate = F(0)
    trend_state = 0
    gate_hold = 0
    fast_start = 0
    fast_count = 0
    lg = F(1)
    att_hold = rel_hold = 0
    first = True
    inv = F(1) / F(channels)
    pos = 0
    history = [list() for _ in range(channels)]

    def delayed(c, v):
        history[c].append(v)
        if len(history[c]) > delay:
            return history[c].pop(0)
        return F(0)

    for count, activity, start in calls:
        if start:
            fast_start, fast_count = 1, 0
        done = 0
        while done < count:
            b = min(32, count - done)
            s0 = pos + done
            ps = sets["fast" if fast_start else "normal"]
            d = [[delayed(c, x[c, s0 + i]) for i in range(b)] for c in range(channels)]
            if first:
                first = False
                acc = F(0)
                for c in range(channels):
                    acc = F(acc + x[c, s0] * x[c, s0])
                fast_power = slow = F(acc * inv)
            if fast_start:
                fast_count += b
                if fast_count >= fast_n:
                    fast_start = 0
            a = activity if activity >= 0 else 1
            for i in range(b):
                t_at = s0 + i
                s = F(0)
                peak = F(0)
                for c in range(channels):
                    v0 = x[c, t_at]
                    s = F(s + v0 * v0)
                    peak = max(peak, F(abs(v0)))
                s = F(s * inv)
                u = fast_power
                fast_power = F((u - s) * ps["fast_coef"] + s)
                v = fast_power
                ratio = F(v / F(slow + floor))
                f = F(0)
                if trend_state == -1:
                    if ratio > up:
                        trend_state, f = 1, F(v > u)
                    elif ratio > 1:
                        trend_state = 0
                    else:
                        f = F(u > v)
                elif trend_state == 1:
                    if ratio < down:
                        trend_state, f = -1, F(u > v)
                    elif ratio < 1:
                        trend_state = 0
                    else:
                        f = F(v > u)
                else:
                    if ratio < down:
                        trend_state, f = -1, F(u > v)
                    elif ratio > up:
                        trend_state, f = 1, F(v > u)
                trend = F((trend - f) * ps["trend_coef"] + f)
                is_open = a != 0 and v > ps["gate_power"]
                if is_open:
                    coef = F(F(F(1) - trend) * ps["slow_steady_coef"] +
                             trend * ps["slow_trend_coef"])
                    slow = F((slow - v) * coef + v)
                o = F(1) if is_open else F(0)
                if o > gate:
                    gate_hold = 0
                    gate = F((gate - o) * g_att + o)
                elif o < gate:
                    if gate_hold < hold_n:
                        gate_hold += 1
                    else:
                        gate = F((gate - o) * g_rel + o)
                r = F(target / F(slow + floor))
                r = max(r, ps["min_gain"])
                if r > ps["max_gain"]:
                    r = ps["max_gain"]
                g = F(np.sqrt(r))
                gain = F((g - 1) * gate + 1) if g > 1 else g
                level = F(peak * gain)
                t = F(ceiling / level) if level > ceiling else F(1)
                if t > lg:
                    att_hold = 0
                    if rel_hold < rel_hold_n:
                        rel_hold += 1
                    else:
                        lg = F((lg - t) * l_rel + t)
                elif t < lg:
                    rel_hold = 0
                    if att_hold < att_hold_n:
                        att_hold += 1
                    else:
                        lg = F((lg - t) * l_att + t)
                total = F(gain * lg)
                for c in range(channels):
                    y[c, t_at] = min(clip, max(-clip, F(d[c][i] * total)))
            done += b
        pos += count
    y.astype("<f4").tofile(os.path.join(out, "output.f32"))
    np.asarray([fast_power, slow, trend, gate, lg], "<f4").tofile(
        os.path.join(out, "state.f32"))


if __name__ == "__main__":
    main()
