#!/usr/bin/env bash
# Runs the sample program against the local test service and checks what it
# leaves behind: the sample exits 0, the MP4 file of its recording step
# holds a 48 kHz stereo AAC stream that FFmpeg decodes without an error, and
# its call summary shows audio and video arriving both ways, and its
# per-second lines show packets and bytes received both ways.
# Arguments: the sample program, the local test service program.
set -euo pipefail
sample="$1"
service="$2"
command -v ffprobe >/dev/null || { echo "ffprobe is missing (install ffmpeg)"; exit 1; }
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing"; exit 1; }
log=$(mktemp)
trap 'rm -f "$log"' EXIT
# --keep leaves the recording (and the service's folder) for the checks below;
# they are removed at the end.
status=0
"$sample" --service-program "$service" --keep >"$log" 2>&1 || status=$?
trap 'sed -n "s/^kept: //p" "$log" | while read -r dir; do rm -rf "$dir"; done; rm -f "$log"' EXIT
if [ "$status" -ne 0 ]; then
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
grep -q "^kept: $(dirname "$file")$" "$log" || { cat "$log"; echo "the recording folder was not reported as kept"; exit 1; }
grep -q "^\[sample-a\] connection state connected (3)$" "$log" || { cat "$log"; echo "no connection state change printed"; exit 1; }
grep -q "^error texts (a demonstration of getErrorDescription):$" "$log" || { echo "the error texts are not labelled"; exit 1; }
streams=$(ffprobe -v error -show_entries stream=codec_name,sample_rate,channels \
  -of csv=p=0 "$file")
echo "recording $file: $streams"
[ "$streams" = "aac,48000,2" ] || { echo "unexpected streams: $streams"; exit 1; }
errors=$(ffmpeg -v error -i "$file" -f null - 2>&1)
[ -z "$errors" ] || { echo "decode errors: $errors"; exit 1; }
grep -q "recording state 1 error 0" "$log" || { echo "no recording start state"; exit 1; }
grep -q "recording progress" "$log" || { echo "no recording progress"; exit 1; }
# The call summary: per direction, audio bursts heard, video pictures
# rendered, and audio and video packets forwarded by the service, each
# above zero.
for direction in "sample-a -> sample-b" "sample-b -> sample-a"; do
  block=$(grep -A 4 "^$direction:" "$log" || true)
  [ -n "$block" ] || { cat "$log"; echo "no summary of $direction"; exit 1; }
  heard=$(sed -n 's/^  audio: .*, \([0-9]*\) of [0-9]* bursts heard.*/\1/p' <<<"$block")
  rendered=$(sed -n 's/^  video: \([0-9]*\) of [0-9]* pictures rendered.*/\1/p' <<<"$block")
  audio=$(sed -n 's/^  packets forwarded by the service: \([0-9]*\) audio.*/\1/p' <<<"$block")
  video=$(sed -n 's/^  packets forwarded by the service: .* and \([0-9]*\) video packets/\1/p' <<<"$block")
  echo "$direction: $heard bursts heard, $rendered pictures rendered, $audio audio and $video video packets"
  for value in "$heard" "$rendered" "$audio" "$video"; do
    if [ -z "$value" ] || [ "$value" -le 0 ]; then
      echo "$block"
      echo "$direction: a figure of the summary is missing or zero"
      exit 1
    fi
  done
done
# The per-second lines: each direction shows seconds with packets and bytes
# received.
for direction in "sample-a -> sample-b" "sample-b -> sample-a"; do
  seconds=$(grep -c "^\[service\] second [0-9]*: $direction: [1-9][0-9]* packets, [1-9][0-9]* bytes received$" "$log" || true)
  echo "$direction: $seconds seconds with packets received"
  if [ "$seconds" -lt 3 ]; then
    grep "^\[service\]" "$log" || true
    echo "$direction: fewer than three per-second lines with packets"
    exit 1
  fi
done
echo "sample call passed"
