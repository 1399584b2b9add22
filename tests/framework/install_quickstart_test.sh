#!/usr/bin/env bash
# Installs the framework into a temporary prefix, moves the installed tree
# (both package files must find it by their own place), builds the quick
# start against it twice, through CMake's find_package and through
# pkg-config, and runs each build against the local test service: a join,
# one second of pushed audio, a leave.
# Arguments: the build tree, the local test service program, and the
# compiler flags a sanitizer build's application needs (may be empty).
set -euo pipefail
build="$1"
service="$2"
app_flags="${3:-}"
command -v pkg-config >/dev/null || { echo "pkg-config is missing (install pkg-config)"; exit 1; }
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane_install_test_XXXXXX")
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cmake --install "$build" --prefix "$work/first" >"$work/install.log"
mv "$work/first" "$work/prefix"
prefix="$work/prefix"
for file in include/vexortc/vexo_rtc_engine.h lib/pkgconfig/CorvaneRTC.pc \
            lib/cmake/CorvaneRTC/CorvaneRTCConfig.cmake \
            share/CorvaneRTC/examples/quickstart/quickstart.cc \
            share/CorvaneRTC/lsan_suppressions.txt; do
  [ -f "$prefix/$file" ] || { echo "not installed: $file"; exit 1; }
done
ls "$prefix"/lib/libCorvaneRTC.so* >/dev/null

# Through find_package, with the version the quick start asks for.
cmake -S "$prefix/share/CorvaneRTC/examples/quickstart" -B "$work/cmake-build" \
  -G Ninja -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_FLAGS="$app_flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$app_flags" >"$work/configure.log" \
  || { cat "$work/configure.log"; echo "find_package(CorvaneRTC) failed"; exit 1; }
cmake --build "$work/cmake-build" >"$work/build.log" \
  || { cat "$work/build.log"; echo "the quick start did not build with CMake"; exit 1; }

# Through pkg-config.
export PKG_CONFIG_PATH="$prefix/lib/pkgconfig"
[ "$(pkg-config --modversion CorvaneRTC)" = "$(sed -n 's/^Version: //p' "$prefix/lib/pkgconfig/CorvaneRTC.pc")" ]
mkdir -p "$work/pc-build"
# shellcheck disable=SC2046,SC2086
c++ -std=c++17 $app_flags -o "$work/pc-build/quickstart" \
  "$prefix/share/CorvaneRTC/examples/quickstart/quickstart.cc" \
  $(pkg-config --cflags --libs CorvaneRTC) \
  -Wl,-rpath,"$(pkg-config --variable=libdir CorvaneRTC)" \
  || { echo "the quick start did not build with pkg-config"; exit 1; }

# The local test service, its certificates in the work folder.
mkdir -p "$work/service"
"$service" --out "$work/service" >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 1 100); do
  [ -s "$work/service.out" ] && break
  sleep 0.1
done
line=$(head -n 1 "$work/service.out")
port=$(sed -n 's/.*"https_port" *: *\([0-9]*\).*/\1/p' <<<"$line")
ca=$(sed -n 's/.*"ca_file" *: *"\([^"]*\)".*/\1/p' <<<"$line")
[ -n "$port" ] && [ -n "$ca" ] || { cat "$work/service.err"; echo "the test service did not start: $line"; exit 1; }

# A sanitizer build's application runs as an application developer's would:
# LeakSanitizer on, with the suppressions the framework installs.
if [ -n "$app_flags" ]; then
  export LSAN_OPTIONS="suppressions=$prefix/share/CorvaneRTC/lsan_suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
fi
for program in "$work/cmake-build/quickstart" "$work/pc-build/quickstart"; do
  if ! "$program" "127.0.0.1:$port" "$ca" >"$work/run.log" 2>&1; then
    cat "$work/run.log"
    echo "$program failed"
    exit 1
  fi
  grep -q "room quickstart user alice state 0" "$work/run.log" \
    || { cat "$work/run.log"; echo "$program: no join"; exit 1; }
  grep -q "left the room" "$work/run.log" \
    || { cat "$work/run.log"; echo "$program: no leave"; exit 1; }
  echo "$program: joined, pushed a second of audio, left"
done
