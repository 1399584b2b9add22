#!/bin/sh
# Speech fixture of the voice activity detector tests: a few sentences of
# synthetic speech as raw 16 kHz mono signed 16-bit little-endian samples.
# Usage: make_vad_speech.sh OUTPUT_FOLDER  (writes OUTPUT_FOLDER/speech.raw)
# Needs espeak-ng and sox (scripts/install_deps.sh --tests installs both).
set -e
out="$1"
espeak-ng -v en -s 150 -w "$out/speech.wav" \
  "The quick brown fox jumps over the lazy dog. Speech detection needs a \
voice with pitch, and this sentence has plenty of it."
sox "$out/speech.wav" -r 16000 -c 1 -b 16 -e signed-integer -L \
  "$out/speech.raw" gain -n -6
