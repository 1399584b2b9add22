#!/bin/sh
# Speech fixture of the speech-leveler tests: sentences in two synthetic
# voices with pauses between them, as raw mono signed 16-bit little-endian
# samples at RATE, normalised to a -3 dBFS peak (the tests scale it).
# Usage: make_leveler_speech.sh OUTPUT_FILE RATE
# Needs espeak-ng and sox (scripts/install_deps.sh --tests installs both).
set -e
out="$1"
rate="$2"
dir=$(dirname "$out")
espeak-ng -v en -s 150 -w "$dir/leveler_voice_a.wav" \
  "The leveler brings a quiet talker up to the target level. \
It waits for speech before it raises the gain, and it holds the gain \
through the short pauses between words."
espeak-ng -v en+f3 -s 165 -w "$dir/leveler_voice_b.wav" \
  "A second voice, higher and faster, reads on without a break, \
so the slow power has time to settle on the level of the speech."
sox "$dir/leveler_voice_a.wav" "$dir/leveler_voice_b.wav" "$dir/leveler_voice_a.wav" \
  -r "$rate" -c 1 -b 16 -e signed-integer -L "$out" gain -n -3
rm -f "$dir/leveler_voice_a.wav" "$dir/leveler_voice_b.wav"
