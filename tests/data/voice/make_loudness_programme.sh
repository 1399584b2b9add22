#!/bin/sh
# Programme of the loudness-meter tests: about 14 s of stereo material whose
# level steps every few seconds: speech in two synthetic voices (one at
# -20 dB), pink noise, a 1 kHz tone, silence and a 100 Hz tone on one
# channel only. Raw interleaved stereo signed 16-bit little-endian samples
# at RATE.
# Usage: make_loudness_programme.sh OUTPUT_FILE RATE
# Needs espeak-ng and sox (scripts/install_deps.sh --tests installs both).
set -e
out="$1"
rate="$2"
dir=$(dirname "$out")
espeak-ng -v en -s 160 -w "$dir/programme_a.wav" \
  "The meter follows the loudness of the programme step by step."
espeak-ng -v en+f3 -s 170 -w "$dir/programme_b.wav" \
  "A quieter voice reads on."
fmt="-r $rate -c 2 -b 16 -e signed-integer"
sox "$dir/programme_a.wav" $fmt "$dir/p1.wav" gain -n -6
sox "$dir/programme_b.wav" $fmt "$dir/p2.wav" gain -n -20
sox -n $fmt "$dir/p3.wav" synth 2.5 pinknoise gain -18
sox -n $fmt "$dir/p4.wav" synth 2 sine 1000 gain -12
sox -n $fmt "$dir/p5.wav" trim 0 1
sox -n $fmt "$dir/p6.wav" synth 2 sine 100 gain -3 remix 1 0
sox "$dir/p1.wav" "$dir/p2.wav" "$dir/p3.wav" "$dir/p4.wav" "$dir/p5.wav" \
  "$dir/p6.wav" -t raw -L "$out"
rm -f "$dir/programme_a.wav" "$dir/programme_b.wav" "$dir"/p[1-6].wav
