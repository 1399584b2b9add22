#!/usr/bin/python3
"""Reference checks for the music DSP engines, computed with numpy.

The C++ tests write raw little-endian float32 files and run this script,
which measures them and exits 1 with a message when they are off. Usage:

  music_dsp_engines_oracle.py reverb_rt60 RATE IR [SOX_IR]
      RT60 by backward integration in the octaves 250 Hz to 16 kHz, within
      10 % of what the default line gains and damping shelves predict.
      Prints the echo density of IR beside that of SOX_IR.
  music_dsp_engines_oracle.py pitch_tone RATE F0 EXPECTED_RATIO SKIP FILE
      The fundamental of FILE after SKIP samples is F0 * EXPECTED_RATIO
      within 0.2 %.
  music_dsp_engines_oracle.py pitch_speech RATE RATIO LATENCY IN OUT
                                           [PEER_NAME PEER_FILE]...
      Median F0 error on voiced frames of OUT (aligned by LATENCY) against
      IN scaled by RATIO, below 25 cents; peers printed beside it.
  music_dsp_engines_oracle.py vibrato RATE CARRIER RATE_HZ SEMITONES SKIP FILE
      Instantaneous frequency of FILE (analytic signal) peaks at
      CARRIER * 2^(s/12) and repeats at RATE_HZ, within 5 % of the swing.
"""
import sys

import numpy as np
from scipy import signal

LINE_LENGTHS = [2027, 2153, 2293, 2437, 2593, 2767, 2939, 3121, 3329, 3541,
                3769, 4013]
LOW_DECAY = 3.0
HIGH_DECAY = 0.5
DAMPING_HZ = 3000.0


def fail(message):
    print("oracle mismatch: " + message)
    sys.exit(1)


def read(path):
    return np.fromfile(path, dtype=np.float32).astype(np.float64)


def shelf_response(f, rate, cutoff, gain):
    """|LP + G HP| of the trapezoidal one-pole high shelf at f."""
    k = np.sqrt(gain)
    g = np.tan(np.pi * min(cutoff, 0.49 * rate) / rate) * k
    z1 = np.exp(-2j * np.pi * f / rate)
    lp = g * (1 + z1) / ((1 + g) - (1 - g) * z1)
    return abs(lp + gain * (1 - lp))


def decay_rate(f, rate):
    """dB per second lost at f: the loss of all lines per pass over the time
    of all passes (energy spends time in each line in proportion to its
    length under an orthogonal mix)."""
    loss, time = 0.0, 0.0
    for length in LINE_LENGTHS:
        seconds = length / rate
        low = -60.0 * seconds / LOW_DECAY
        high = -60.0 * seconds / HIGH_DECAY
        line_gain = 10 ** (low / 20)
        shelf = 10 ** ((high - low) / 20)
        per_pass = line_gain * shelf_response(f, rate, DAMPING_HZ, shelf)
        loss += -20 * np.log10(per_pass)
        time += seconds
    return loss / time


def t30(edc_db, times):
    start = np.argmax(edc_db <= -5.0)
    stop = np.argmax(edc_db <= -35.0)
    if stop <= start:
        return None
    slope = np.polyfit(times[start:stop], edc_db[start:stop], 1)[0]
    return -60.0 / slope


def predicted_rt60(centre, rate):
    """T30 of the decay the model predicts for the octave: every frequency
    of the band decays at its own rate, weighted by the band filter."""
    low = centre / np.sqrt(2)
    high = min(centre * np.sqrt(2), 0.499 * rate)
    sos = signal.butter(4, [low, high], btype="bandpass", fs=rate,
                        output="sos")
    freqs = np.linspace(low / 2, min(high * 2, 0.499 * rate), 400)
    _, response = signal.sosfreqz(sos, worN=freqs, fs=rate)
    weights = np.abs(response) ** 4  # the band filter runs forwards and back
    rates = np.array([decay_rate(f, rate) for f in freqs])
    a = rates * np.log(10) / 10  # energy decay per second
    times = np.arange(0, 8.0, 0.001)
    edc = np.sum(weights[:, None] * np.exp(-a[:, None] * times[None, :])
                 / a[:, None], axis=0)
    return t30(10 * np.log10(edc / edc[0]), times)


def measured_rt60(ir, rate, centre):
    low = centre / np.sqrt(2)
    high = min(centre * np.sqrt(2), 0.499 * rate)
    sos = signal.butter(4, [low, high], btype="bandpass", fs=rate,
                        output="sos")
    band = signal.sosfiltfilt(sos, ir)
    energy = np.cumsum((band ** 2)[::-1])[::-1]
    edc = 10 * np.log10(energy / energy[0] + 1e-300)
    got = t30(edc, np.arange(edc.size) / rate)
    if got is None:
        fail("octave %g Hz: the decay never reaches -35 dB" % centre)
    return got


def echo_density(ir, rate, at_seconds):
    """Share of samples beyond one standard deviation in a 20 ms window,
    normalised by the Gaussian share (1 for a fully diffuse tail)."""
    half = int(0.01 * rate)
    centre = int(at_seconds * rate)
    window = ir[max(0, centre - half):centre + half]
    if window.size == 0 or not np.any(window):
        return 0.0
    sigma = np.sqrt(np.mean(window ** 2))
    return float(np.mean(np.abs(window) > sigma) / 0.3173)


def reverb_rt60(rate, ir_path, sox_path=None):
    rate = float(rate)
    ir = read(ir_path)
    if not np.all(np.isfinite(ir)):
        fail("impulse response is not finite")
    print("octave Hz  predicted s  measured s")
    for centre in [250, 500, 1000, 2000, 4000, 8000, 16000]:
        want = predicted_rt60(centre, rate)
        got = measured_rt60(ir, rate, centre)
        print("%9d  %11.3f  %10.3f" % (centre, want, got))
        if abs(got - want) > 0.10 * want:
            fail("octave %d Hz: RT60 %.3f s, predicted %.3f s"
                 % (centre, got, want))
    peer = read(sox_path) if sox_path else None
    print("echo density   t=0.05 s  0.1 s  0.2 s  0.5 s")
    for name, data in [("engine", ir), ("sox reverb -w", peer)]:
        if data is None:
            continue
        print("%-13s  %8.2f  %5.2f  %5.2f  %5.2f"
              % (name, *(echo_density(data, rate, t)
                         for t in (0.05, 0.1, 0.2, 0.5))))


def fundamental(x, rate, low_hz, high_hz):
    """Peak of the spectrum between low_hz and high_hz, refined by a
    parabola through the log magnitudes of the three top bins."""
    x = x * np.hanning(x.size)
    n = 1 << int(np.ceil(np.log2(x.size * 8)))
    spectrum = np.abs(np.fft.rfft(x, n))
    freqs = np.fft.rfftfreq(n, 1.0 / rate)
    band = np.where((freqs >= low_hz) & (freqs <= high_hz))[0]
    k = band[np.argmax(spectrum[band])]
    a, b, c = np.log(spectrum[k - 1:k + 2] + 1e-300)
    offset = 0.5 * (a - c) / (a - 2 * b + c)
    return (k + offset) * rate / n


def pitch_tone(rate, f0, ratio, skip, path):
    rate, f0, ratio, skip = float(rate), float(f0), float(ratio), int(skip)
    x = read(path)[skip:]
    want = f0 * ratio
    got = fundamental(x, rate, want * 0.7, want * 1.3)
    print("f0 %.1f Hz ratio %.5f: %.3f Hz, want %.3f Hz (%.3f %%)"
          % (f0, ratio, got, want, 100 * (got / want - 1)))
    if abs(got / want - 1) > 0.002:
        fail("f0 %g ratio %g: %.3f Hz, want %.3f Hz" % (f0, ratio, got, want))


def yin_track(x, rate, hop, frame, low_hz=60.0, high_hz=600.0):
    """F0 per frame (0 when unvoiced) by the cumulative mean normalised
    difference function with threshold 0.15."""
    min_lag = int(rate / high_hz)
    max_lag = int(rate / low_hz)
    level = np.sqrt(np.mean(x ** 2)) if x.size else 0.0
    track = []
    for start in range(0, x.size - frame - max_lag, hop):
        a = x[start:start + frame]
        if np.sqrt(np.mean(a ** 2)) < 0.1 * level:
            track.append(0.0)
            continue
        b = x[start:start + frame + max_lag]
        squares = np.concatenate(([0.0], np.cumsum(b ** 2)))
        shifted_energy = squares[frame:frame + max_lag + 1] - squares[
            :max_lag + 1]
        d = np.sum(a ** 2) + shifted_energy - 2 * np.correlate(b, a, "valid")
        d = np.maximum(d, 0.0)
        cumulative = np.cumsum(d[1:])
        cmnd = np.ones_like(d)
        cmnd[1:] = d[1:] * np.arange(1, max_lag + 1) / np.maximum(
            cumulative, 1e-30)
        below = np.where(cmnd[min_lag:] < 0.15)[0]
        if below.size == 0:
            track.append(0.0)
            continue
        lag = below[0] + min_lag
        while lag + 1 <= max_lag and cmnd[lag + 1] < cmnd[lag]:
            lag += 1
        if 1 <= lag < max_lag:
            p, q, r = cmnd[lag - 1:lag + 2]
            denominator = p - 2 * q + r
            refined = lag + (0.5 * (p - r) / denominator if denominator else 0)
        else:
            refined = lag
        track.append(rate / refined)
    return np.array(track)


def median_cents(reference, shifted, ratio):
    n = min(reference.size, shifted.size)
    reference, shifted = reference[:n], shifted[:n]
    voiced = (reference > 0) & (shifted > 0)
    if np.count_nonzero(voiced) < 10:
        return None, 0
    cents = 1200 * np.log2(shifted[voiced] / (reference[voiced] * ratio))
    return float(np.median(np.abs(cents))), int(np.count_nonzero(voiced))


def pitch_speech(rate, ratio, latency, in_path, out_path, *peers):
    rate, ratio, latency = float(rate), float(ratio), int(latency)
    hop, frame = int(0.01 * rate), int(0.03 * rate)
    x = read(in_path)
    reference = yin_track(x, rate, hop, frame)
    y = read(out_path)[latency:]
    error, voiced = median_cents(reference, yin_track(y, rate, hop, frame),
                                 ratio)
    if error is None:
        fail("ratio %g: too few voiced frames" % ratio)
    print("ratio %.4f: engine median F0 error %.1f cents over %d voiced frames"
          % (ratio, error, voiced))
    for name, path in zip(peers[0::2], peers[1::2]):
        peer_error, peer_voiced = median_cents(
            reference, yin_track(read(path), rate, hop, frame), ratio)
        print("ratio %.4f: %s median F0 error %s cents over %d voiced frames"
              % (ratio, name,
                 "n/a" if peer_error is None else "%.1f" % peer_error,
                 peer_voiced))
    if error >= 25.0:
        fail("ratio %g: median F0 error %.1f cents" % (ratio, error))


def vibrato(rate, carrier, rate_hz, semitones, skip, path):
    rate, carrier, rate_hz = float(rate), float(carrier), float(rate_hz)
    semitones, skip = float(semitones), int(skip)
    y = read(path)
    analytic = signal.hilbert(y)
    phase = np.unwrap(np.angle(analytic))
    frequency = np.diff(phase) * rate / (2 * np.pi)
    # The ends of the analytic signal ring; keep the middle.
    margin = int(0.05 * rate)
    frequency = frequency[skip:frequency.size - margin]
    # Smooth over one carrier period against the ripple of the reads.
    width = int(rate / carrier)
    frequency = np.convolve(frequency, np.ones(width) / width, mode="valid")
    peak_want = carrier * 2 ** (semitones / 12)
    swing = peak_want - carrier
    peak = float(np.max(frequency))
    modulation = frequency - np.mean(frequency)
    rising = np.where((modulation[:-1] < 0) & (modulation[1:] >= 0))[0]
    if rising.size < 3:
        fail("the instantaneous frequency does not swing")
    repeat = float((rising.size - 1) * rate / (rising[-1] - rising[0]))
    print("vibrato %.2f Hz %.2f st: peak %.2f Hz (want %.2f), repeats at "
          "%.3f Hz" % (rate_hz, semitones, peak, peak_want, repeat))
    if abs(peak - peak_want) > 0.05 * swing:
        fail("peak %.2f Hz, want %.2f Hz within %.2f Hz"
             % (peak, peak_want, 0.05 * swing))
    if abs(repeat - rate_hz) > 0.05 * rate_hz:
        fail("repeats at %.3f Hz, want %.3f Hz" % (repeat, rate_hz))


def main(argv):
    commands = {
        "reverb_rt60": reverb_rt60,
        "pitch_tone": pitch_tone,
        "pitch_speech": pitch_speech,
        "vibrato": vibrato,
    }
    if len(argv) < 2 or argv[1] not in commands:
        print(__doc__)
        return 2
    commands[argv[1]](*argv[2:])
    print("oracle ok")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
