#!/usr/bin/env bash
# Installs what is needed, builds the framework and runs the sample program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/build.sh
"${BUILD_DIR:-build}/examples/vexo_sample" "$@"
