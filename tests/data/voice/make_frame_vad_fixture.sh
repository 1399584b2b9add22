#!/usr/bin/env bash
# Makes frame_vad_speech_16k.s16, the speech fixture of the frame voice
# activity detector tests: espeak-ng speech, resampled by sox to 16 kHz mono,
# raw signed 16-bit little-endian samples, with 0.3 s of digital silence
# before and after (peak at -3 dBFS, no dither).
#   make_frame_vad_fixture.sh [OUTDIR]
set -euo pipefail
out="${1:-$(dirname "$0")}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
espeak-ng -v en -s 150 -w "$tmp/speech.wav" \
  "Voice activity detection finds the speech in every frame."
sox "$tmp/speech.wav" -D -r 16000 -c 1 -b 16 -e signed-integer -L "$tmp/speech.raw" \
  gain -n -3
sox -D -n -r 16000 -c 1 -b 16 -e signed-integer -L "$tmp/pad.raw" trim 0 0.3
cat "$tmp/pad.raw" "$tmp/speech.raw" "$tmp/pad.raw" > "$out/frame_vad_speech_16k.s16"
