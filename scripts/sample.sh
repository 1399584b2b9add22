#!/usr/bin/env bash
# Installs what the framework needs, builds the framework, the sample program
# and the local test service (no tests, no benchmarks) into
# ${BUILD_DIR:-build-sample}, and runs the sample. Arguments go to the sample
# (--help lists them).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
BUILD_DIR="${BUILD_DIR:-build-sample}"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DVEXO_BUILD_TESTS=OFF -DVEXO_BUILD_BENCHMARKS=OFF >"$BUILD_DIR.configure.log" 2>&1 \
  || { cat "$BUILD_DIR.configure.log"; exit 1; }
rm -f "$BUILD_DIR.configure.log"
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}" --target vexo_sample corvane_test_service
# Without a service the sample starts the local test service on 127.0.0.1;
# "--service HOST:PORT --ca CA_FILE" points it at another service.
service=(--service-program "$BUILD_DIR/tools/test_service/corvane_test_service")
for arg in "$@"; do
  if [ "$arg" = --service ] || [ "$arg" = --service-program ]; then service=(); fi
done
exec "$BUILD_DIR/examples/vexo_sample" "${service[@]}" "$@"
