#!/usr/bin/env bash
# Installs what is needed, builds everything (benchmarks included) and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
# CI builds without debug information: it only runs the tests.
if [ "${CI:-}" = true ]; then
  bash scripts/build.sh -DVEXO_DEBUG_INFO=OFF
else
  bash scripts/build.sh
fi
cd "${BUILD_DIR:-build}"
ctest --output-on-failure --timeout 300 -j"${JOBS:-$(nproc)}"
