#!/bin/sh
# Real peer of the SDP tests: headless Chromium writes its offer (audio,
# video with three rid encodings, a data channel) to <dir>/chromium_offer.sdp.
#   chromium_peer.sh <dir>
set -e
dir="$1"
here="$(cd "$(dirname "$0")" && pwd)"
log="$dir/chromium.log"
line=""
# A loaded machine can end the page's run before the offer is logged: try
# a few times.
for attempt in 1 2 3; do
  profile="$(mktemp -d)"
  timeout 60 chromium --headless --no-sandbox --disable-gpu \
    --enable-logging=stderr --v=0 --user-data-dir="$profile" --no-first-run \
    --virtual-time-budget=10000 "file://$here/chromium_offer.html" \
    2> "$log" > /dev/null || true
  rm -rf "$profile"
  line="$(grep -o 'SDPOFFER:[A-Za-z0-9+/=]*' "$log" | head -n 1)"
  [ -n "$line" ] && break
done
if [ -z "$line" ]; then
  echo "no offer in the Chromium log" >&2
  exit 1
fi
printf '%s' "${line#SDPOFFER:}" | base64 -d > "$dir/chromium_offer.sdp"
