#!/usr/bin/env bash
# Installs what is needed, builds the framework and runs the sample program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
# Without arguments the sample starts the local test service on 127.0.0.1;
# "--service HOST:PORT --ca CA_FILE" points it at another service.
BUILD_DIR="${BUILD_DIR:-build}"
if [ "$#" -eq 0 ]; then
  set -- --service-program "$BUILD_DIR/tools/test_service/corvane_test_service"
fi
"$BUILD_DIR/examples/vexo_sample" "$@"
