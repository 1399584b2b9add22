#!/bin/sh
# Makes the small H.265 streams of the VexoVC1 decoder tests with the Debian
# x265 and ffmpeg packages. Run from this folder; the outputs are committed.
set -e
T=$(mktemp -d)
trap 'rm -rf "$T"' EXIT
src() {  # src <w> <h> <frames> <filter> <pix_fmt> <out>
  ffmpeg -v error -f lavfi -i "testsrc=size=$1x$2:rate=25" -vf "$4" \
    -frames:v "$3" -pix_fmt "$5" -f rawvideo "$6" -y
}
enc() {  # enc <in> <w> <h> <csp> <out> x265 options...
  in=$1; w=$2; h=$3; csp=$4; out=$5; shift 5
  timeout 120 x265 --log-level error --input "$in" --input-res "${w}x$h" --input-csp "$csp" \
    --fps 25 --no-info "$@" -o "$out"
}
src 202 118 10 null yuv420p "$T/a.yuv"
enc "$T/a.yuv" 202 118 i420 basic_wpp.hevc --profile main --preset ultrafast --bframes 2
src 176 144 12 "fade=in:0:12" yuv420p "$T/b.yuv"
enc "$T/b.yuv" 176 144 i420 bpyramid_weightp.hevc --profile main --bframes 3 --b-pyramid \
  --weightp --weightb --ctu 32 --wpp --slices 2 --lookahead-slices 0
src 128 96 6 null yuv420p "$T/c.yuv"
enc "$T/c.yuv" 128 96 i420 tools_ctu16.hevc --profile main --ctu 16 --amp --rect --tskip \
  --scaling-list default --signhide --wpp --slices 3 --bframes 1
enc "$T/c.yuv" 128 96 i420 lossless_ctu64.hevc --profile main --ctu 64 --lossless \
  --bframes 0 --frames 3
src 160 96 12 null yuv420p "$T/d.yuv"
enc "$T/d.yuv" 160 96 i420 open_gop.hevc --profile main --ctu 64 --open-gop --keyint 5 \
  --min-keyint 5 --bframes 3 --no-scenecut --wpp
src 64 1040 1 null yuv420p "$T/e.yuv"
enc "$T/e.yuv" 64 1040 i420 rows65_ctu16.hevc --profile main --ctu 16 --no-wpp \
  --preset ultrafast
src 64 64 2 null yuv420p10le "$T/f.yuv"
enc "$T/f.yuv" 64 64 i420 main10.hevc --profile main10 --output-depth 10 --input-depth 10 \
  --preset ultrafast
src 64 64 2 null yuv444p "$T/g.yuv"
enc "$T/g.yuv" 64 64 i444 main444.hevc --profile main444-8 --preset ultrafast
src 64 64 2 null yuv422p10le "$T/h.yuv"
enc "$T/h.yuv" 64 64 i422 main422_10.hevc --profile main422-10 --output-depth 10 \
  --input-depth 10 --preset ultrafast
