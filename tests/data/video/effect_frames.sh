#!/usr/bin/env bash
# Test frames and conversion oracles of the video effect tests, made with
# ffmpeg's testsrc2 pattern.
#   effect_frames.sh frame <width> <height> <pix_fmt> <out>
#       one frame of testsrc2 as raw <pix_fmt> (yuv420p, nv12, rgba, bgra,
#       rgb24, bgr24, yuyv422)
#   effect_frames.sh rgba <width> <height> <pix_fmt> <matrix> <range> <in> <out>
#       the raw frame <in> converted to RGBA by swscale, reading YUV with
#       <matrix> (bt601, bt709) and <range> (tv, pc)
#   effect_frames.sh png <width> <height> <alpha> <out>
#       testsrc2 as an RGBA PNG whose alpha is <alpha> (0..1) everywhere
#   effect_frames.sh overlay <width> <height> <in> <png> <x> <y> <out>
#       the raw yuv420p frame <in> with the PNG drawn over it at <x>,<y> by
#       ffmpeg's overlay filter (alpha blended in yuv420), raw yuv420p out
set -euo pipefail
command -v ffmpeg >/dev/null || { echo "ffmpeg is missing (Debian package ffmpeg)" >&2; exit 2; }
case "$1" in
  frame)
    # testsrc2 draws even sizes only: draw the next even size and crop.
    even_w=$(( ($2 + 1) / 2 * 2 ))
    even_h=$(( ($3 + 1) / 2 * 2 ))
    ffmpeg -nostdin -v error -y -f lavfi \
      -i "testsrc2=size=${even_w}x${even_h}:rate=1" \
      -vf "format=rgba,crop=$2:$3:0:0" -frames:v 1 -pix_fmt "$4" -f rawvideo "$5"
    ;;
  rgba)
    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt "$4" -s "$2x$3" -i "$7" \
      -vf "scale=in_color_matrix=$5:in_range=$6,format=rgba" \
      -frames:v 1 -f rawvideo "$8"
    ;;
  png)
    ffmpeg -nostdin -v error -y -f lavfi -i "testsrc2=size=$2x$3:rate=1" \
      -vf "format=rgba,colorchannelmixer=aa=$4" -frames:v 1 "$5"
    ;;
  overlay)
    ffmpeg -nostdin -v error -y -f rawvideo -pix_fmt yuv420p -s "$2x$3" \
      -i "$4" -i "$5" \
      -filter_complex "[0:v][1:v]overlay=x=$6:y=$7:format=yuv420" \
      -frames:v 1 -pix_fmt yuv420p -f rawvideo "$8"
    ;;
  *)
    echo "usage: $0 frame|rgba|png|overlay ..." >&2
    exit 2
    ;;
esac
