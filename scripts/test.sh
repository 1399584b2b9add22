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
# Besides the C++ tests, CTest's label "node" runs, once the framework is
# built, `npm install` in node/ (cmake-js compiles the add-on against this
# build) and then `npm test` there (node --test and tsc --noEmit --strict).
ctest --output-on-failure --timeout 300 -j"${JOBS:-$(nproc)}"
