#!/bin/sh
# Speech fixture of the gain-control tests: sentences in two synthetic
# voices, one after the other, as raw 16 kHz mono signed 16-bit
# little-endian samples normalised to a -3 dBFS peak (the tests scale it).
# Usage: make_agc_speech.sh OUTPUT_FOLDER  (writes OUTPUT_FOLDER/agc_speech.raw)
# Needs espeak-ng and sox (scripts/install_deps.sh --tests installs both).
set -e
out="$1"
espeak-ng -v en -s 150 -w "$out/agc_voice_a.wav" \
  "Gain control keeps a quiet talker and a loud talker at the same level. \
This sentence is spoken slowly, with pauses, so the level has time to move."
espeak-ng -v en+f3 -s 160 -w "$out/agc_voice_b.wav" \
  "A second voice, higher and a little faster, reads the next few words. \
The microphone level follows the talker, not the noise between words."
sox "$out/agc_voice_a.wav" "$out/agc_voice_b.wav" -r 16000 -c 1 -b 16 \
  -e signed-integer -L "$out/agc_speech.raw" gain -n -3
rm -f "$out/agc_voice_a.wav" "$out/agc_voice_b.wav"
