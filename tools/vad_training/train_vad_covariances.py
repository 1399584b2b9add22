#!/usr/bin/python3
"""Fits the inverse covariances of mixtures 1 to 11 of the voice activity
detector's voice and noise models and writes them as the compiled-in table.

  /usr/bin/python3 tools/vad_training/train_vad_covariances.py \
      --dumper BUILD/tools/vad_feature_dump [--output voice/vad/vad_gmm_covariances_table.cc]

Inputs (all made here, fixed seeds): sentences of espeak-ng voices at 16 kHz
(resampled with sox), with pauses between them, mixed with generated white,
pink, mains-hum and babble noise at 0, 10 and 20 dB SNR and left clean. The
held-out set uses other sentences, other voices and other noise seeds; it only
scores the result. Labels come from the clean speech: a 10 ms frame is speech
when its RMS lies within 30 dB of the loud end of the talker's frames.

The means, the log weights and the mixture-0 blocks are fixed. The fit is EM
over the fixed means: responsibilities from the current model, each block from
its mixture's weighted scatter, then scaled so that the Gaussian normalisation
folded into the fixed log weight gives the mixture the share of frames it
takes (the implied weights of each model then sum to one).
"""

import argparse
import os
import struct
import subprocess
import sys
import tempfile

import numpy as np

RATE = 16000
FRAME = 160

NOISE_LOG_WEIGHTS = [-10.942283, -11.084790, -13.676759, -17.978936, -14.283017,
                     -15.650023, -18.312499, -16.997944, -11.232942, -14.131179,
                     -14.717186, -13.596336]
NOISE_MEANS = [[-2.013861, 169.7022, 74.1716], [-1.946846, 142.3984, 164.1863],
               [-2.293193, 386.4154, 213.4522], [-3.254872, 1086.6871, 233.1199],
               [-2.131596, 4838.2170, 68.6786], [-2.261714, 4794.2019, 153.2225],
               [-3.321667, 4351.6114, 133.2064], [-2.192903, 3983.2551, 213.2492],
               [-2.028985, 7370.3989, 112.5185], [-2.261502, 1548.9675, 149.7174],
               [-2.004177, 3824.3476, 107.4389], [-2.301930, 1439.5370, 70.4085]]
VOICE_LOG_WEIGHTS = [-13.978969, -11.952772, -13.239632, -10.943682, -11.344003,
                     -11.220072, -10.253732, -16.078986, -10.339449, -18.320794,
                     -13.118604, -9.524800]
VOICE_MEANS = [[-2.150202, 497.0791, 477.0781], [-0.892098, 592.0650, 181.0451],
               [-1.294358, 498.4503, 171.9913], [-1.039252, 499.5113, 105.8383],
               [-1.292290, 415.0268, 112.8611], [-0.788748, 448.7393, 189.7842],
               [-0.877777, 486.6203, 113.4777], [-2.064660, 633.3850, 232.7585],
               [-0.698894, 593.6221, 192.5370], [-2.559012, 1559.1492, 139.7700],
               [-1.920700, 487.9839, 102.7455], [-0.729188, 522.7177, 116.3779]]
NOISE_BLOCK0 = [[7.36219567593, 0.0048306078518, 0.0123335151498],
                [0.0048306078518, 0.000165289507048, -0.00024149058817],
                [0.0123335151498, -0.00024149058817, 0.00659472060689]]
VOICE_BLOCK0 = [[1.8367382558, -0.00080979163757, 0.00460106414366],
                [-0.00080979163757, 0.000889351738395, -0.000980188953278],
                [0.00460106414366, -0.000980188953278, 0.00138706060207]]

TRAIN_SENTENCES = [
    "The birch canoe slid on the smooth planks.",
    "Glue the sheet to the dark blue background.",
    "It is easy to tell the depth of a well.",
    "These days a chicken leg is a rare dish.",
    "Rice is often served in round bowls.",
    "The juice of lemons makes fine punch.",
    "The box was thrown beside the parked truck.",
    "Four hours of steady work faced us.",
    "A large size in stockings is hard to sell.",
    "The boy was there when the sun rose.",
    "A rod is used to catch pink salmon.",
    "The source of the huge river is the clear spring.",
]
HELD_OUT_SENTENCES = [
    "Kick the ball straight and follow through.",
    "Help the woman get back to her feet.",
    "A pot of tea helps to pass the evening.",
    "Smoky fires lack flame and heat.",
    "The soft cushion broke the man's fall.",
    "The salt breeze came across from the sea.",
]
TRAIN_VOICES = ["en", "en+m3", "en+f2", "en-us", "en+m7", "en+f4"]
HELD_OUT_VOICES = ["en-us+f3", "en+m5", "en-gb-scotland"]
SNRS_DB = [None, 20.0, 10.0, 0.0]
NOISES = ["white", "pink", "hum", "babble"]


def speak(text, voice, speed, folder):
    wav = os.path.join(folder, "s.wav")
    raw = os.path.join(folder, "s.raw")
    subprocess.run(["espeak-ng", "-v", voice, "-s", str(speed), "-w", wav, text],
                   check=True)
    subprocess.run(["sox", "-V1", wav, "-r", str(RATE), "-c", "1", "-b", "16",
                    "-e", "signed-integer", "-L", raw, "gain", "-n", "-3"],
                   check=True)
    return np.fromfile(raw, dtype="<i2").astype(np.float64)


def talker(sentences, voices, rng, folder):
    """Sentences in turn by the voices, with pauses, at a -26 dBFS active
    level; returns the signal and its per-frame speech labels."""
    parts = []
    for i, text in enumerate(sentences):
        voice = voices[i % len(voices)]
        s = speak(text, voice, int(rng.integers(130, 175)), folder)
        parts.append(np.zeros(int(rng.uniform(0.3, 1.2) * RATE)))
        parts.append(s)
    parts.append(np.zeros(RATE // 2))
    x = np.concatenate(parts)
    x = x[:len(x) // FRAME * FRAME]
    frames = x.reshape(-1, FRAME)
    rms = np.sqrt(np.mean(frames ** 2, axis=1))
    loud = np.percentile(rms[rms > 0], 95) if np.any(rms > 0) else 1.0
    labels = rms > loud * 10 ** (-30 / 20)
    active = np.sqrt(np.mean(frames[labels] ** 2))
    x *= 32768 * 10 ** (-26 / 20) / active
    return x, labels


def make_noise(kind, n, rng, babble_source):
    if kind == "white":
        v = rng.standard_normal(n)
    elif kind == "pink":
        spec = np.fft.rfft(rng.standard_normal(n))
        f = np.arange(len(spec))
        f[0] = 1
        v = np.fft.irfft(spec / np.sqrt(f), n)
    elif kind == "hum":
        t = np.arange(n) / RATE
        f0 = 50.0 if rng.random() < 0.5 else 60.0
        v = sum(np.sin(2 * np.pi * f0 * k * t + rng.uniform(0, 6.3)) / k
                for k in range(1, 8))
        v = v + 0.05 * rng.standard_normal(n)
    else:
        v = np.zeros(n)
        for _ in range(6):
            start = int(rng.integers(0, len(babble_source) - 1))
            seg = np.roll(babble_source, -start)
            reps = int(np.ceil(n / len(seg)))
            v += np.tile(seg, reps)[:n]
    return v / np.sqrt(np.mean(v ** 2) + 1e-12)


def mixtures(speech, labels, rng, babble_source):
    """The clean talker and one mixture per noise and SNR."""
    out = [("clean", speech)]
    speech_power = np.mean(speech.reshape(-1, FRAME)[labels] ** 2)
    for kind in NOISES:
        for snr in SNRS_DB:
            if snr is None:
                continue
            noise = make_noise(kind, len(speech), rng, babble_source)
            noise *= np.sqrt(speech_power / 10 ** (snr / 10))
            out.append((f"{kind}{int(snr)}", speech + noise))
    return out


def run_dumper(dumper, signal, folder, table=None):
    path = os.path.join(folder, "mix.s16")
    np.clip(np.round(signal), -32768, 32767).astype("<i2").tofile(path)
    args = [dumper, path] + ([table] if table else [])
    text = subprocess.run(args, check=True, capture_output=True, text=True).stdout
    rows = np.array([[float(v) for v in line.split()] for line in text.splitlines()])
    return rows


def frame_labels(labels, count):
    # The extractor's results lag the input: its first three frames come with
    # the third chunk, so result n belongs to input frame n.
    out = np.zeros(count, dtype=bool)
    m = min(count, len(labels))
    out[:m] = labels[:m]
    return out


def fit_model(x, means, log_weights, block0, iterations=30):
    means = np.array(means)
    log_weights = np.array(log_weights)
    k = len(means)
    inv = np.array([np.array(block0)] * k)
    # Scatter floor: a tenth of each feature's spread under the first block.
    floor = np.diag(np.diag(np.linalg.inv(np.array(block0)))) * 0.01
    for _ in range(iterations):
        d = x[:, None, :] - means[None, :, :]
        q = np.einsum("nmi,mij,nmj->nm", d, inv, d)
        logp = log_weights[None, :] - 0.5 * q
        logp -= logp.max(axis=1, keepdims=True)
        r = np.exp(logp)
        r /= r.sum(axis=1, keepdims=True)
        counts = r.sum(axis=0)
        new_inv = inv.copy()
        for m in range(1, k):
            if counts[m] < 30:
                continue
            scatter = np.einsum("n,ni,nj->ij", r[:, m], d[:, m], d[:, m]) / counts[m]
            scatter = scatter + floor
            share = max(counts[m] / len(x), 1e-4)
            want_det = share ** 2 / ((2 * np.pi) ** 3 * np.exp(2 * log_weights[m]))
            c = (want_det / np.linalg.det(scatter)) ** (1 / 3)
            c = min(max(c, 1 / 16), 16)
            cov = scatter * c
            new_inv[m] = np.linalg.inv(cov)
            new_inv[m] = 0.5 * (new_inv[m] + new_inv[m].T)
        inv = new_inv
    implied = np.exp(log_weights) * np.sqrt((2 * np.pi) ** 3 / np.linalg.det(inv))
    return inv, counts, implied


def write_binary(path, noise_inv, voice_inv):
    with open(path, "wb") as f:
        f.write(b"VXIC" + struct.pack("<I", 1))
        for table in (noise_inv, voice_inv):
            for m in range(1, 12):
                f.write(struct.pack("<9d", *table[m].reshape(-1)))


def write_source(path, noise_inv, voice_inv, command):
    def block(b):
        rows = ",\n".join("      {" + ", ".join(f"{v:.12g}" for v in row) + "}"
                          for row in b)
        return "    {\n" + rows + "}"

    with open(path, "w") as f:
        f.write("// Generated by\n//   " + command + "\n")
        f.write("// from espeak-ng speech mixed with generated white, pink, hum "
                "and babble\n// noise (fixed seeds). Do not edit.\n")
        f.write('#include "voice/vad/vad_gmm_models.h"\n\nnamespace nbr {\n\n')
        for name, table in (("kVadTrainedNoiseInverseCovariances", noise_inv),
                            ("kVadTrainedVoiceInverseCovariances", voice_inv)):
            f.write(f"const double {name}[kVadGmmMixtures - 1][kVadGmmDimension]"
                    "[kVadGmmDimension] = {\n")
            f.write(",\n".join(block(table[m]) for m in range(1, 12)))
            f.write("};\n\n")
        f.write("}  // namespace nbr\n")


def accuracy(rows, labels):
    lab = frame_labels(labels, len(rows))
    return float(np.mean((rows[:, 5] > 0.5) == lab))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--dumper", required=True)
    parser.add_argument("--output", default="voice/vad/vad_gmm_covariances_table.cc")
    args = parser.parse_args()
    rng = np.random.default_rng(134)
    with tempfile.TemporaryDirectory() as folder:
        train_x, train_lab = talker(TRAIN_SENTENCES, TRAIN_VOICES, rng, folder)
        held_x, held_lab = talker(HELD_OUT_SENTENCES, HELD_OUT_VOICES,
                                  np.random.default_rng(135), folder)
        babble_train, _ = talker(TRAIN_SENTENCES[::-1], TRAIN_VOICES[::-1],
                                 np.random.default_rng(136), folder)
        babble_held, _ = talker(HELD_OUT_SENTENCES[::-1], HELD_OUT_VOICES[::-1],
                                np.random.default_rng(137), folder)
        voice, noise = [], []
        for name, mix in mixtures(train_x, train_lab, rng, babble_train):
            rows = run_dumper(args.dumper, mix, folder)
            lab = frame_labels(train_lab, len(rows))
            live = rows[:, 4] == 0
            # Speech under noise as loud as itself teaches the voice model
            # the noise; it trains only the noise model's rejection.
            if not name.endswith("0") or name.endswith("10") or name.endswith("20"):
                voice.append(rows[live & lab, :3])
            noise.append(rows[live & ~lab, :3])
        voice = np.concatenate(voice)
        noise = np.concatenate(noise)
        print(f"training frames: voice {len(voice)}, noise {len(noise)}")
        noise_inv, noise_counts, noise_implied = fit_model(
            noise, NOISE_MEANS, NOISE_LOG_WEIGHTS, NOISE_BLOCK0)
        voice_inv, voice_counts, voice_implied = fit_model(
            voice, VOICE_MEANS, VOICE_LOG_WEIGHTS, VOICE_BLOCK0)
        print("noise frames per mixture", np.round(noise_counts).astype(int))
        print("voice frames per mixture", np.round(voice_counts).astype(int))
        print(f"implied weights sum: noise {noise_implied.sum():.3f}, "
              f"voice {voice_implied.sum():.3f}")
        for m in range(12):
            for table in (noise_inv, voice_inv):
                if np.any(np.linalg.eigvalsh(table[m]) <= 0):
                    sys.exit(f"mixture {m}: not positive definite")
        table = os.path.join(folder, "table.bin")
        write_binary(table, noise_inv, voice_inv)
        print("held-out frame accuracy (placeholders -> trained):")
        for name, mix in mixtures(held_x, held_lab, np.random.default_rng(138),
                                  babble_held):
            before = accuracy(run_dumper(args.dumper, mix, folder), held_lab)
            after = accuracy(run_dumper(args.dumper, mix, folder, table), held_lab)
            print(f"  {name:8s} {100 * before:5.1f} % -> {100 * after:5.1f} %")
    command = ("/usr/bin/python3 tools/vad_training/train_vad_covariances.py "
               "--dumper BUILD/tools/vad_training/vad_feature_dump")
    write_source(args.output, noise_inv, voice_inv, command)
    # The tree's formatting (style_clang_format checks every source).
    subprocess.run(["clang-format-14", "-i", args.output], check=True)
    print("wrote", args.output)


if __name__ == "__main__":
    main()
