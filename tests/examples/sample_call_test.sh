#!/usr/bin/env bash
# Runs the sample program against the local test service and checks what it
# leaves behind: the sample exits 0 and the MP4 file of its recording step
# holds a 48 kHz stereo AAC stream that FFmpeg decodes without an error.
# Arguments: the sample program, the local test service program.
set -euo pipefail
sample="$1"
service="$2"
command -v ffprobe >/dev/null || { echo "ffprobe is missing (install ffmpeg)"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
if ! "$sample" --service-program "$service" >"$log" 2>&1; then
  cat "$log"
  echo "the sample failed"
  exit 1
fi
file=$(sed -n 's/^recording written: //p' "$log" | tail -n 1)
if [ -z "$file" ] || [ ! -s "$file" ]; then
  cat "$log"
  echo "the sample wrote no recording"
  exit 1
fi
trap 'rm -f "$log"; rm -rf "$(dirname "$file")"' EXIT
streams=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels \
  -of csv=p=0 "$file")
echo "recording $file: $streams"
[ "$streams" = "aac,48000,2" ] || { echo "unexpected streams: $streams"; exit 1; }
errors=$(ffmpeg -v error -i "$file" -f null - 2>&1)
[ -z "$errors" ] || { echo "decode errors: $errors"; exit 1; }
grep -q "recording state 1 error 0" "$log" || { echo "no recording start state"; exit 1; }
grep -q "recording progress" "$log" || { echo "no recording progress"; exit 1; }
echo "sample call passed"
