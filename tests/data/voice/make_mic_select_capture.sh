#!/usr/bin/env bash
# Makes mic_select_capture_16k.s16, the two-microphone capture of the
# microphone selection tests: the frame detector's espeak-ng speech fixture
# on both channels, the second 12 dB down, over pink noise at -60 dBFS that
# differs between the channels; 16 kHz, interleaved signed 16-bit
# little-endian, 3 s.
#   make_mic_select_capture.sh [OUTDIR]
set -euo pipefail
here="$(dirname "$0")"
out="${1:-$here}"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fmt=(-r 16000 -b 16 -e signed-integer -L)
sox -D -t raw "${fmt[@]}" -c 1 "$here/frame_vad_speech_16k.s16" \
  -t raw "${fmt[@]}" -c 2 "$tmp/speech.raw" trim 0 3 remix 1 1v0.2512
sox -D -R -n -t raw "${fmt[@]}" -c 2 "$tmp/noise.raw" synth 3 pinknoise \
  gain -n -60
sox -D -m -t raw "${fmt[@]}" -c 2 "$tmp/speech.raw" \
  -t raw "${fmt[@]}" -c 2 "$tmp/noise.raw" \
  -t raw "${fmt[@]}" -c 2 "$out/mic_select_capture_16k.s16"
