#!/bin/sh
# Signals of the noise-suppressor tests, as raw 16 kHz mono signed 16-bit
# little-endian samples.
#   make_ns_signals.sh OUT noise COLOR SECONDS PEAK_DB
#       sox noise (white, pink or brown), normalised to PEAK_DB dBFS peak;
#   make_ns_signals.sh OUT speech
#       espeak-ng sentences in two voices, normalised to a -6 dBFS peak.
# The tests mix speech and noise at set SNRs themselves.
# Needs espeak-ng and sox (scripts/install_deps.sh --tests installs both).
set -e
out="$1"
kind="$2"
case "$kind" in
noise)
  sox -n -r 16000 -c 1 -b 16 -e signed-integer -L "$out" \
    synth "$4" "${3}noise" gain -n "$5"
  ;;
speech)
  dir=$(dirname "$out")
  espeak-ng -v en -s 150 -w "$dir/ns_voice_a.wav" \
    "The noise suppressor keeps the voice and removes the steady hiss. \
Every vowel carries harmonics that must survive the gain."
  espeak-ng -v en+f3 -s 160 -w "$dir/ns_voice_b.wav" \
    "A second, higher voice reads a few more words over the same noise."
  sox "$dir/ns_voice_a.wav" "$dir/ns_voice_b.wav" -r 16000 -c 1 -b 16 \
    -e signed-integer -L "$out" gain -n -6
  rm -f "$dir/ns_voice_a.wav" "$dir/ns_voice_b.wav"
  ;;
*)
  echo "unknown kind $kind" >&2
  exit 2
  ;;
esac
