#!/usr/bin/env bash
# Configures and builds the tree into ${BUILD_DIR:-build} with ${JOBS:-all cores}
# jobs. Extra arguments go to CMake.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${BUILD_DIR:-build}"
bash scripts/install_deps.sh --tests
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build "$BUILD_DIR" -j"${JOBS:-$(nproc)}"
