#!/usr/bin/env bash
# Builds a clean copy of the committed tree with ccache off, configured as CI
# builds it (optimised, no debug information), and prints the lines of C++
# (sources, headers and tests) and the CPU-seconds (user + system) the build
# took, per 1,000 lines. Extra arguments go to CMake, e.g.
#   bash scripts/build_stats.sh -DCMAKE_UNITY_BUILD=OFF
# JOBS sets the build jobs (default: all cores), REV the commit to build
# (default: HEAD); KEEP=1 keeps the copy.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"
work="$(mktemp -d /tmp/vexo-build-stats.XXXXXX)"
cleanup() { [ "${KEEP:-0}" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT

git -C "$root" archive --format=tar "${REV:-HEAD}" | tar -x -C "$work/"
lines=$(find "$work" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cc' \
  -o -name '*.cpp' -o -name '*.c' \) -print0 | xargs -0 cat | wc -l)

export CCACHE_DISABLE=1
cmake -S "$work" -B "$work/build" -G Ninja -DVEXO_CCACHE=OFF \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DVEXO_DEBUG_INFO="${DEBUG_INFO:-OFF}" "$@" >"$work/configure.log"
jobs="${JOBS:-$(nproc)}"
before_wall=$(date +%s.%N)
# `times` in the subshell reports the CPU time of its children: the build.
(
  cmake --build "$work/build" -j"$jobs" >"$work/build.log" 2>&1 || exit 1
  times >"$work/times.txt"
) || { tail -20 "$work/build.log"; exit 1; }
after_wall=$(date +%s.%N)
# The second line of `times` holds the children's user and system time.
cpu=$(awk 'NR==2 {
  split($1, u, "m"); split($2, s, "m");
  sub("s", "", u[2]); sub("s", "", s[2]);
  print u[1] * 60 + u[2] + s[1] * 60 + s[2] }' "$work/times.txt")
wall=$(awk -v a="$after_wall" -v b="$before_wall" 'BEGIN {print a - b}')
printf 'lines of C++: %d\n' "$lines"
printf 'build CPU-seconds (user+sys): %.0f\n' "$cpu"
printf 'wall seconds (%s jobs): %.0f\n' "$jobs" "$wall"
printf 'CPU-seconds per 1,000 lines: %.2f\n' "$(awk -v c="$cpu" -v l="$lines" 'BEGIN {print c * 1000 / l}')"
