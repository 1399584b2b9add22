#!/usr/bin/python3
"""Designs the four window tables of the VexoAEC filter bank and writes them
as C++ constants (voice/aec/vexoaec/vexo_aec_windows.cc).

Run from the repository root:  /usr/bin/python3 tests/data/voice/vexo_aec_windows.py

The bank (voice/aec/vexoaec/vexo_aec_filter_bank.h) uses windows of L = 2N
values for FFT sizes N = 320 and 960, a hop R = N / 2, unscaled transforms
and a synthesis gain of N / 2. Each table is indexed so that history sample
i meets entry L - 1 - i.

Analysis window: a raised cosine lifted by a small pedestal and sharpened by
a power, entry 0 forced to zero, symmetric about L / 2; its amplitude,
pedestal and power are solved so that entry 1, the peak and the sum take
the figures below.

Synthesis window: a windowed sinc prototype (negative tails), normalised so
that the product of the two windows, summed over positions congruent modulo
R, averages 1 / (N x N / 2): analysis followed by synthesis then returns the
input 3R samples later with unit gain. Per output phase the bank has three
delay terms (R, 3R, 5R) and four synthesis taps; part of the way towards the
per-phase exact solution (3R term 1, the others 0) is taken so that the
residual (aliasing and gain ripple) is 1.2 % of the signal's RMS. The sinc's
width, taper and centre are fitted to the stated end value, minimum, peak
and sum.
"""
import os
import sys

import numpy as np
from scipy import optimize

TARGETS = {
    # entry 1, peak, sum of the analysis window; entry 0, minimum, peak,
    # sum of the synthesis window.
    320: (5.99537e-05, 0.00365167, 1.16759, -0.000199629, -0.000667876,
          0.00526017, 0.845484),
    960: (1.95149e-05, 0.00121694, 1.16792, -6.56162e-05, -0.000222608,
          0.00175529, 0.845288),
}
RESIDUAL = 0.012


def analysis_shape(amp, pedestal, power, length):
    i = np.arange(length)
    raised = (0.5 * (1.0 - np.cos(2.0 * np.pi * i / length)))**power
    w = amp * (pedestal + (1.0 - pedestal) * raised)
    w[0] = 0.0
    return w


def design_analysis(n):
    length = 2 * n
    first, peak, total = TARGETS[n][:3]

    def f(x):
        w = analysis_shape(x[0], x[1], x[2], length)
        return [w[1] / first - 1.0, w.max() / peak - 1.0, w.sum() / total - 1.0]

    x = optimize.fsolve(f, [peak, 0.016, 1.0], xtol=1e-13)
    return analysis_shape(x[0], x[1], x[2], length)


class SynthesisDesign:

    def __init__(self, n, analysis):
        self.n = n
        self.length = 2 * n
        self.hop = n // 2
        self.gain = n * n / 2.0
        self.ar = analysis[::-1]

    def terms(self, s):
        """Coefficients of the delays 3R, R and 5R for each output phase."""
        n, hop, sr = self.n, self.hop, s[::-1]
        c3 = np.zeros(hop)
        c1 = np.zeros(hop)
        c5 = np.zeros(hop)
        for p in range(4):
            u = np.arange(hop) + p * hop
            c3 += self.gain * sr[u] * self.ar[u]
            if p < 2:
                c1 += self.gain * sr[u] * self.ar[u + n]
            else:
                c5 += self.gain * sr[u] * self.ar[u - n]
        return c3, c1, c5

    def residual(self, s):
        c3, c1, c5 = self.terms(s)
        g = c3.mean()
        return g, np.sqrt(np.mean((c3 - g)**2 + c1**2 + c5**2)) / g

    def exact(self, s):
        """Nearest synthesis window (per phase) with no residual at all."""
        n, hop = self.n, self.hop
        sr = s[::-1].copy()
        out = sr.copy()
        for ph in range(hop):
            u = ph + np.arange(4) * hop
            a = np.zeros((3, 4))
            a[0] = self.gain * self.ar[u]
            a[1, :2] = self.gain * self.ar[u[:2] + n]
            a[2, 2:] = self.gain * self.ar[u[2:] - n]
            b = np.array([1.0, 0.0, 0.0])
            v = sr[u]
            out[u] = v + a.T @ np.linalg.solve(a @ a.T, b - a @ v)
        return out[::-1]

    def make(self, x):
        width, beta, centre, power = x
        i = np.arange(self.length)
        u = np.clip(1.0 - ((i - centre * self.n / 320.0) / self.n)**2, 0.0, None)
        taper = (np.i0(beta * np.sqrt(u)) / np.i0(beta))**power
        s = np.sinc((i - centre * self.n / 320.0) / (width * self.hop / 160.0)) * taper
        g, _ = self.residual(s)
        s = s / g
        _, res = self.residual(s)
        blend = max(0.0, 1.0 - RESIDUAL / res)
        return (1.0 - blend) * s + blend * self.exact(s)


def design_synthesis(n, analysis):
    d = SynthesisDesign(n, analysis)
    t = TARGETS[n]

    def cost(x):
        s = d.make(x)
        return [s[0] / t[3] - 1.0, s.min() / t[4] - 1.0, s.max() / t[5] - 1.0,
                s.sum() / t[6] - 1.0]

    fit = optimize.least_squares(cost, [168.7, 0.3, 313.0, 24.0 * (n / 320.0)**0.9],
                                 diff_step=1e-3, max_nfev=300)
    s = d.make(fit.x)
    g, res = d.residual(s)
    return s, g, res


def table(name, values):
    lines = ["const float %s[%d] = {" % (name, len(values))]
    row = []
    for v in values:
        row.append("%.9gf" % v if v != 0.0 else "0.0f")
        if len(row) == 6:
            lines.append("    " + ", ".join(row) + ",")
            row = []
    if row:
        lines.append("    " + ", ".join(row) + ",")
    lines.append("};")
    return "\n".join(lines)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else "voice/aec/vexoaec/vexo_aec_windows.cc"
    parts = []
    for n in (320, 960):
        a = design_analysis(n)
        s, g, res = design_synthesis(n, a)
        a32 = a.astype(np.float32)
        s32 = s.astype(np.float32)
        d = SynthesisDesign(n, a32.astype(np.float64))
        g32, res32 = d.residual(s32.astype(np.float64))
        print("N=%d analysis: entry1 %.6g peak %.6g sum %.6g; synthesis: entry0 %.6g "
              "min %.6g peak %.6g at %d sum %.6g; gain %.6f residual %.4f" %
              (n, a32[1], a32.max(), a32.sum(), s32[0], s32.min(), s32.max(),
               int(np.argmax(s32)), s32.sum(), g32, res32))
        parts.append(table("kVexoAecAnalysisWindow%d" % (2 * n), a32))
        parts.append(table("kVexoAecSynthesisWindow%d" % (2 * n), s32))
    with open(out, "w") as f:
        f.write("// Generated by tests/data/voice/vexo_aec_windows.py; do not edit.\n"
                "// The analysis and synthesis windows of the VexoAEC filter bank.\n"
                "// clang-format off\n"
                "#include \"voice/aec/vexoaec/vexo_aec_windows.h\"\n\n"
                "namespace nbr {\n\n")
        f.write("\n\n".join(parts))
        f.write("\n\n}  // namespace nbr\n// clang-format on\n")


if __name__ == "__main__":
    main()
