#!/usr/bin/env bash
# Installs the framework into a temporary prefix, moves the installed tree
# (both package files must find it by their own place), builds the quick
# start (C++) and the Objective-C quick start against it twice each, through
# CMake's find_package and through pkg-config, and runs each build against
# the local test service: a join, one second of pushed audio, a leave.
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

# The Objective-C quick start, when the framework has the Objective-C API:
# through find_package (CorvaneRTC::ObjC) and through pkg-config
# (CorvaneRTC-ObjC). Its Objective-C is compiled by clang without the
# sanitizer flags (a GCC sanitizer runtime and clang's do not mix); the
# program is linked by the C compiler with them.
objc_programs=()
if [ -f "$prefix/include/vexortc/objc/VexoRTCEngineKit.h" ]; then
  clang=$(command -v clang-14 || command -v clang) \
    || { echo "clang is missing (install clang-14)"; exit 1; }
  [ -f "$prefix/lib/pkgconfig/CorvaneRTC-ObjC.pc" ] \
    || { echo "not installed: lib/pkgconfig/CorvaneRTC-ObjC.pc"; exit 1; }
  objc_source="$prefix/share/CorvaneRTC/examples/quickstart_objc"
  [ -f "$objc_source/quickstart.m" ] \
    || { echo "not installed: the Objective-C quick start"; exit 1; }
  cmake -S "$objc_source" -B "$work/objc-cmake-build" -G Ninja \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_OBJC_COMPILER="$clang" \
    -DCMAKE_EXE_LINKER_FLAGS="$app_flags" >"$work/objc-configure.log" \
    || { cat "$work/objc-configure.log"; echo "find_package(CorvaneRTC) for Objective-C failed"; exit 1; }
  cmake --build "$work/objc-cmake-build" >"$work/objc-build.log" \
    || { cat "$work/objc-build.log"; echo "the Objective-C quick start did not build with CMake"; exit 1; }
  mkdir -p "$work/objc-pc-build"
  # shellcheck disable=SC2046
  "$clang" -c -o "$work/objc-pc-build/quickstart.o" "$objc_source/quickstart.m" \
    $(pkg-config --cflags CorvaneRTC-ObjC) \
    || { echo "the Objective-C quick start did not compile with pkg-config"; exit 1; }
  # shellcheck disable=SC2046,SC2086
  cc $app_flags -o "$work/objc-pc-build/quickstart_objc" \
    "$work/objc-pc-build/quickstart.o" $(pkg-config --libs CorvaneRTC-ObjC) -lm \
    -Wl,-rpath,"$(pkg-config --variable=libdir CorvaneRTC-ObjC)" \
    || { echo "the Objective-C quick start did not link with pkg-config"; exit 1; }
  objc_programs=("$work/objc-cmake-build/quickstart_objc" "$work/objc-pc-build/quickstart_objc")
fi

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
for program in "$work/cmake-build/quickstart" "$work/pc-build/quickstart" \
               "${objc_programs[@]}"; do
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
