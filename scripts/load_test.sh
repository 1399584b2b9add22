#!/usr/bin/env bash
# Runs the tests of a built tree beside a CPU load of every core (stress-ng)
# and reports the tests that failed: a test that fails only here cannot tell
# a fault from a busy neighbour.
#
#   scripts/load_test.sh [ctest arguments...]
#
# The arguments select tests as ctest's do (-R REGEX, -L LABEL, -E REGEX,
# ...); without any the whole suite runs. Nothing is built: the tree must be.
#   BUILD_DIR     the tree (default build)
#   JOBS          ctest -j (default: the number of cores)
#   LOAD_WORKERS  stress-ng CPU workers (default: the number of cores)
#   RUNS          how many times the selection runs under the load (default 1)
#   LOAD_LIMIT    seconds after which stress-ng stops by itself, even when
#                 this script is killed (default 10800)
# Exits 0 when every run passed, 1 when a test failed, 2 when the load or
# the tree is missing. The logs stay in the folder printed at the end.
set -euo pipefail
cd "$(dirname "$0")/.."

BUILD_DIR="${BUILD_DIR:-build}"
JOBS="${JOBS:-$(nproc)}"
LOAD_WORKERS="${LOAD_WORKERS:-$(nproc)}"
RUNS="${RUNS:-1}"
LOAD_LIMIT="${LOAD_LIMIT:-10800}"

for value in "$JOBS" "$LOAD_WORKERS" "$RUNS" "$LOAD_LIMIT"; do
  if ! [[ "$value" =~ ^[0-9]+$ ]] || [ "$value" -lt 1 ] || [ "$value" -gt 100000 ]; then
    echo "load_test: JOBS, LOAD_WORKERS, RUNS and LOAD_LIMIT take a number from 1 to 100000 (got '$value')" >&2
    exit 2
  fi
done
if ! command -v stress-ng >/dev/null 2>&1; then
  echo "load_test: stress-ng is missing: run scripts/install_deps.sh --tests" >&2
  exit 2
fi
if [ ! -f "$BUILD_DIR/CTestTestfile.cmake" ]; then
  echo "load_test: $BUILD_DIR is not a built tree (BUILD_DIR=...; scripts/build.sh makes one)" >&2
  exit 2
fi

log_dir="$(mktemp -d "${TMPDIR:-/tmp}/vexo_load_test_XXXXXX")"
stress_pid=""
stop_load() {
  if [ -n "$stress_pid" ]; then
    kill "$stress_pid" 2>/dev/null || true
    wait "$stress_pid" 2>/dev/null || true
    stress_pid=""
  fi
}
trap stop_load EXIT
trap 'stop_load; exit 130' INT TERM

stress-ng --cpu "$LOAD_WORKERS" --cpu-load 100 --timeout "${LOAD_LIMIT}s" \
  --metrics-brief >"$log_dir/stress-ng.log" 2>&1 &
stress_pid=$!
sleep 2
if ! kill -0 "$stress_pid" 2>/dev/null; then
  echo "load_test: stress-ng did not start:" >&2
  cat "$log_dir/stress-ng.log" >&2
  exit 2
fi
echo "load_test: $LOAD_WORKERS stress-ng CPU workers on $(nproc) cores;" \
     "ctest -j$JOBS $* in $BUILD_DIR, $RUNS run(s); logs in $log_dir"

failed_runs=0
for run in $(seq 1 "$RUNS"); do
  log="$log_dir/ctest-run$run.log"
  start=$(date +%s)
  status=0
  ctest --test-dir "$BUILD_DIR" --output-on-failure --timeout 300 \
    -j"$JOBS" "$@" >"$log" 2>&1 || status=$?
  seconds=$(( $(date +%s) - start ))
  load="$(cut -d' ' -f1-3 /proc/loadavg)"
  summary="$(grep -E '^[0-9]+% tests passed' "$log" | tail -1 || true)"
  echo "run $run: ${summary:-no ctest summary (exit $status)}; ${seconds} s; load average $load"
  if [ "$status" -ne 0 ]; then
    failed_runs=$((failed_runs + 1))
    # ctest's list of failed tests: "  123 - Name (Failed)".
    sed -n '/^The following tests FAILED:/,/^[^ \t]/p' "$log" |
      grep -E '^[[:space:]]+[0-9]+ - ' | sed 's/^[[:space:]]*/  failed: /' || true
    if ! grep -q '^The following tests FAILED:' "$log"; then
      echo "  ctest exited $status without a list of failed tests; see $log"
      tail -5 "$log" | sed 's/^/  | /'
    fi
  fi
done
stop_load

echo "load_test: $((RUNS - failed_runs)) of $RUNS run(s) passed; logs in $log_dir"
if [ "$failed_runs" -gt 0 ]; then
  exit 1
fi
exit 0
