#!/bin/sh
# Real peer of the SDP tests: headless Chromium writes its offer (audio,
# video with three rid encodings, a data channel) to <dir>/chromium_offer.sdp.
#   chromium_peer.sh <dir>
# The page runs in real time (ICE gathering does not follow virtual time).
# A debugging port on 127.0.0.1 keeps headless Chromium from ending once the
# page has loaded; it is stopped as soon as the offer is in its log, or after
# 60 s.
set -e
dir="$1"
here="$(cd "$(dirname "$0")" && pwd)"
log="$dir/chromium.log"
# Headless Chromium sometimes ends before it writes the offer when the
# machine is loaded; it is started again, up to three times.
line=""
attempt=0
while [ -z "$line" ] && [ $attempt -lt 3 ]; do
  attempt=$((attempt + 1))
  profile="$(mktemp -d)"
  setsid chromium --headless --no-sandbox --disable-gpu \
    --enable-logging=stderr --v=0 --user-data-dir="$profile" --no-first-run \
    --remote-debugging-port=0 --remote-debugging-address=127.0.0.1 \
    "file://$here/chromium_offer.html" 2> "$log" > /dev/null &
  pid=$!
  i=0
  while [ $i -lt 600 ]; do
    line="$(grep -o 'SDPOFFER:[A-Za-z0-9+/=]*' "$log" | head -n 1)" || true
    [ -n "$line" ] && break
    grep -q 'SDPERROR:' "$log" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
    i=$((i + 1))
  done
  # The browser runs in a process group of its own: stop all of it (its
  # helpers keep writing to the profile after the main process ends).
  kill -- "-$pid" 2>/dev/null || kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  j=0
  while [ $j -lt 50 ] && kill -0 -- "-$pid" 2>/dev/null; do
    sleep 0.1
    j=$((j + 1))
  done
  kill -9 -- "-$pid" 2>/dev/null || true
  rm -rf "$profile" 2>/dev/null || true
  if grep -q 'SDPERROR:' "$log"; then
    break
  fi
done
if [ -z "$line" ]; then
  echo "no offer in the Chromium log after $attempt attempts; its end:" >&2
  tail -n 20 "$log" >&2
  exit 1
fi
printf '%s' "${line#SDPOFFER:}" | base64 -d > "$dir/chromium_offer.sdp"
