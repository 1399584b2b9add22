#!/usr/bin/python3
"""numpy model of the STFT analyser and synthesiser (voice/effects/stft_frames).

Usage: stft_model.py OUTDIR [CHANNELS FFT_SIZE WINDOW_LENGTH HOP FRAMES]

Writes little-endian float32 files for the test to compare against:
  params.txt   channels fft_size window_length hop frames
  input.f32    frames x channels x hop input samples
  awin.f32     the analysis window, swin.f32 the synthesis window
  spectra.f32  frames x channels x (fft_size / 2 + 1) x (re, im)
  power.f32    frames x channels x bins: re^2 + im^2 of the spectra
  synth.f32    frames x channels x min(hop + 1, L): the synthesiser fed the
               analyser's spectra, scaled by the window gain
"""
import os
import sys

import numpy as np



def main():
    out = sys.argv[1]
    shape = [int(v) for v in sys.argv[2:7]] or [2, 16, 12, 5, 9]
    CHANNELS, N, L, HOP, FRAMES = shape
    rng = np.random.default_rng(76113)
    x = rng.uniform(-1, 1, (FRAMES, CHANNELS, HOP)).astype(np.float32)
    i = np.arange(L)
    awin = (0.5 - 0.5 * np.cos(2 * np.pi * (i + 0.5) / L)).astype(np.float32)
    swin = np.sqrt(awin).astype(np.float32)
    gain = np.float32(HOP / float(np.sum(awin * swin, dtype=np.float32)))

    history = np.zeros((CHANNELS, L), np.float64)
    overlap = np.zeros((CHANNELS, L), np.float64)
    spectra, power, synth = [], [], []
    out_count = min(HOP + 1, L)
    for f in range(FRAMES):
        for c in range(CHANNELS):
            history[c, :L - HOP] = history[c, HOP:].copy()
            history[c, L - HOP:] = x[f, c]
            t = np.zeros(N)
            t[:L] = history[c] * awin
            spec = np.fft.rfft(t)
            spectra.append(np.stack([spec.real, spec.imag], axis=1))
            power.append(spec.real ** 2 + spec.imag ** 2)
            y = np.fft.irfft(spec, N)
            y[:L] *= swin
            if HOP < L:
                y[:L - HOP] += overlap[c, HOP:]
            overlap[c] = y[:L]
            synth.append(y[:out_count] * gain)

    with open(os.path.join(out, "params.txt"), "w") as p:
        p.write("%d %d %d %d %d\n" % (CHANNELS, N, L, HOP, FRAMES))
    for name, arr in (("input", x), ("awin", awin), ("swin", swin),
                      ("spectra", np.array(spectra)), ("power", np.array(power)),
                      ("synth", np.array(synth))):
        np.asarray(arr, dtype="<f4").tofile(os.path.join(out, name + ".f32"))


if __name__ == "__main__":
    main()
