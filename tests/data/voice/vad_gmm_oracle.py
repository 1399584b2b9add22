#!/usr/bin/python3
"""Reference densities of the voice activity detector's Gaussian mixtures.

Usage: vad_gmm_oracle.py SEED [TABLE_PATH | --read TABLE_PATH]

Prints one line per test point: "x0 x1 x2 noise_density voice_density".
Without TABLE_PATH the inverse covariances of mixtures 1 to 11 are each
model's mixture-0 block. With --read they come from the table file at
TABLE_PATH (the format below). With TABLE_PATH alone the script first
writes a covariance table file there (magic "VXIC", version 1, then 22 seeded
random symmetric positive definite 3x3 blocks as little-endian doubles: noise
mixtures 1..11, voice mixtures 1..11) and evaluates the models with it.
"""
import struct
import sys

import numpy as np

NOISE_LOG_WEIGHTS = [-10.942283, -11.084790, -13.676759, -17.978936,
                     -14.283017, -15.650023, -18.312499, -16.997944,
                     -11.232942, -14.131179, -14.717186, -13.596336]
NOISE_MEANS = [[-2.013861, 169.7022, 74.1716], [-1.946846, 142.3984, 164.1863],
               [-2.293193, 386.4154, 213.4522], [-3.254872, 1086.6871, 233.1199],
               [-2.131596, 4838.2170, 68.6786], [-2.261714, 4794.2019, 153.2225],
               [-3.321667, 4351.6114, 133.2064], [-2.192903, 3983.2551, 213.2492],
               [-2.028985, 7370.3989, 112.5185], [-2.261502, 1548.9675, 149.7174],
               [-2.004177, 3824.3476, 107.4389], [-2.301930, 1439.5370, 70.4085]]
VOICE_LOG_WEIGHTS = [-13.978969, -11.952772, -13.239632, -10.943682,
                     -11.344003, -11.220072, -10.253732, -16.078986,
                     -10.339449, -18.320794, -13.118604, -9.524800]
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


def density(x, log_weights, means, inverse_covariances):
    total = 0.0
    for w, mean, inv in zip(log_weights, means, inverse_covariances):
        v = x - np.asarray(mean)
        total += np.exp(w - 0.5 * v @ inv @ v)
    return total


def random_block(rng, block0):
    # Symmetric positive definite, on the scale of the mixture-0 block.
    scale = np.sqrt(np.diag(block0))
    q, _ = np.linalg.qr(rng.standard_normal((3, 3)))
    block = q @ np.diag(rng.uniform(0.5, 2.0, 3)) @ q.T
    block = block * np.outer(scale, scale)
    return (block + block.T) / 2.0


def main():
    seed = int(sys.argv[1])
    rng = np.random.default_rng(seed)
    noise_inv = [np.asarray(NOISE_BLOCK0)] * 12
    voice_inv = [np.asarray(VOICE_BLOCK0)] * 12
    if len(sys.argv) > 3 and sys.argv[2] == "--read":
        with open(sys.argv[3], "rb") as f:
            data = f.read()
        if len(data) != 8 + 22 * 72 or data[:4] != b"VXIC":
            sys.exit("not a covariance table: " + sys.argv[3])
        blocks = [np.array(struct.unpack_from("<9d", data, 8 + 72 * b)).reshape(3, 3)
                  for b in range(22)]
        noise_inv = [noise_inv[0]] + blocks[:11]
        voice_inv = [voice_inv[0]] + blocks[11:]
    elif len(sys.argv) > 2:
        noise_inv = [noise_inv[0]] + [random_block(rng, NOISE_BLOCK0)
                                      for _ in range(11)]
        voice_inv = [voice_inv[0]] + [random_block(rng, VOICE_BLOCK0)
                                      for _ in range(11)]
        with open(sys.argv[2], "wb") as f:
            f.write(b"VXIC" + struct.pack("<I", 1))
            for block in noise_inv[1:] + voice_inv[1:]:
                f.write(struct.pack("<9d", *block.reshape(9)))
    for means in (NOISE_MEANS, VOICE_MEANS):
        for mean in means:
            # Points near each mean, where the densities are not all 0.
            x = np.asarray(mean) + rng.standard_normal(3) * [0.3, 30.0, 10.0]
            pn = density(x, NOISE_LOG_WEIGHTS, NOISE_MEANS, noise_inv)
            pv = density(x, VOICE_LOG_WEIGHTS, VOICE_MEANS, voice_inv)
            print("%.17g %.17g %.17g %.17g %.17g" % (x[0], x[1], x[2], pn, pv))


if __name__ == "__main__":
    main()
