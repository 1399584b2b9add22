#!/bin/sh
# Signals of the echo canceller's quality tests and benchmark, made at test
# time into OUT (never committed as audio):
#   make_aec_signals.sh OUT
# espeak-ng speaks the far end (voice A) and the near end (voice B); sox
# makes pink noise for the far-end bursts and, from a later stretch of the
# same generator, the background; repeatably (-R) and without dither (-D),
# at 16 and 48 kHz. aec_signals.py (numpy, seeded) then levels them, gates
# the bursts, runs the far end through the echo paths and writes the files
# and a manifest (its docstring lists them).
# Needs espeak-ng, sox and python3-numpy (scripts/install_deps.sh --tests).
set -e
out="$1"
here=$(dirname "$0")
mkdir -p "$out"
espeak-ng -v en -s 160 -w "$out/voice_a.wav" \
  "The far end talks for a while so that the echo canceller can learn the \
path from the loudspeaker to the microphone. Every sentence carries vowels \
and consonants across the whole band, and the pauses show how fast the \
echo fades."
espeak-ng -v en+f3 -s 160 -w "$out/voice_b.wav" \
  "A second, higher voice talks from the near end at the same time, and \
its words must come through."
for rate in 16000 48000; do
  sox -R -D "$out/voice_a.wav" -r "$rate" -c 1 -b 16 -e signed-integer -L \
    "$out/raw_voice_a_$rate.s16"
  sox -R -D "$out/voice_b.wav" -r "$rate" -c 1 -b 16 -e signed-integer -L \
    "$out/raw_voice_b_$rate.s16"
  sox -R -D -n -r "$rate" -c 1 -b 16 -e signed-integer -L \
    "$out/raw_pink_$rate.s16" synth 14 pinknoise gain -n -6
  sox -R -D -n -r "$rate" -c 1 -b 16 -e signed-integer -L \
    "$out/raw_background_$rate.s16" synth 28 pinknoise gain -n -6 trim 14
done
rm -f "$out/voice_a.wav" "$out/voice_b.wav"
/usr/bin/python3 "$here/aec_signals.py" "$out"
