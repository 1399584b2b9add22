#!/usr/bin/env bash
# Fuzzes the targets under fuzz/ for longer than CI's corpus replay does.
#
#   scripts/fuzz.sh [-j JOBS] [--no-build] [SECONDS] [TARGET...]
#
# Builds the libFuzzer programs with clang (-DVEXO_FUZZ=ON: AddressSanitizer,
# UndefinedBehaviorSanitizer) into build-fuzz, then runs every target (or the
# named ones, e.g. kcp_core) for SECONDS each (default 60), JOBS at a time
# (default 3, or FUZZ_JOBS). Sanitizer reports halt the target.
#
# The seed corpus fuzz/corpus/<target> is only read: new entries go to the
# work corpus fuzz-work/<target>/corpus (kept out of git), which later runs
# start from too; crash, leak, timeout and out-of-memory inputs go to
# fuzz-work/<target>/artifacts and the output to fuzz-work/<target>/log. A
# finding, once mended, belongs in the seed corpus as a regression input.
#
# Prints per target: executions, coverage (cov: edges, ft: features), work
# corpus size and crashes (a time-out is replayed alone and marked when it
# passes then). Exits 1 when any target crashed, timed out or failed to run.
#
# Environment: FUZZ_JOBS, FUZZ_BUILD_DIR (build-fuzz), FUZZ_WORK_DIR
# (fuzz-work), FUZZ_BUILD_JOBS (4), FUZZ_TIMEOUT (seconds one input may take,
# 25), FUZZ_RSS_LIMIT_MB (2048).
set -u -o pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${FUZZ_JOBS:-3}"
build=1
seconds=60
targets=()

usage() {
  sed -n '2,/^set -u/p' "${BASH_SOURCE[0]}" | sed '$d' | sed 's/^# \{0,1\}//'
}

while [ $# -gt 0 ]; do
  case "$1" in
    -j)
      [ $# -ge 2 ] || { usage >&2; exit 2; }
      jobs="$2"
      shift 2
      ;;
    -j*) jobs="${1#-j}"; shift ;;
    --no-build) build=0; shift ;;
    -h|--help) usage; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
    *)
      if [ ${#targets[@]} -eq 0 ] && [[ "$1" =~ ^[0-9]+$ ]] && [ -z "${seconds_given:-}" ]; then
        seconds="$1"
        seconds_given=1
      else
        targets+=("${1%_fuzzer}")
      fi
      shift
      ;;
  esac
done
if ! [[ "$jobs" =~ ^[1-9][0-9]*$ ]] || ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "fuzz.sh: JOBS and SECONDS are positive integers" >&2
  exit 2
fi

build_dir="${FUZZ_BUILD_DIR:-$root/build-fuzz}"
work_dir="${FUZZ_WORK_DIR:-$root/fuzz-work}"
timeout_s="${FUZZ_TIMEOUT:-25}"
rss_mb="${FUZZ_RSS_LIMIT_MB:-2048}"

# Every target declared with vexo_fuzzer() under fuzz/.
all_targets() {
  grep -rhoE 'vexo_fuzzer\([a-z0-9_]+' "$root/fuzz" --include=CMakeLists.txt |
    sed 's/^vexo_fuzzer(//' | sort -u
}
if [ ${#targets[@]} -eq 0 ]; then
  mapfile -t targets < <(all_targets)
else
  known="$(all_targets)"
  for t in "${targets[@]}"; do
    if ! grep -qx "$t" <<<"$known"; then
      echo "fuzz.sh: no fuzz target named $t" >&2
      exit 2
    fi
  done
fi
if [ ${#targets[@]} -eq 0 ]; then
  echo "fuzz.sh: no fuzz targets found under $root/fuzz" >&2
  exit 2
fi

if [ "$build" = 1 ]; then
  command -v clang++ >/dev/null || { echo "fuzz.sh: clang++ is not installed" >&2; exit 2; }
  if [ ! -f "$build_dir/build.ninja" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVEXO_DEBUG_INFO=OFF -DVEXO_FUZZ=ON \
      -DVEXO_BUILD_TESTS=OFF -DVEXO_BUILD_BENCHMARKS=OFF || exit 2
  fi
  build_targets=()
  for t in "${targets[@]}"; do
    build_targets+=("${t}_fuzzer")
  done
  cmake --build "$build_dir" -j "${FUZZ_BUILD_JOBS:-4}" --target "${build_targets[@]}" || exit 2
fi

# Finds a target's program in the build tree.
program_of() {
  find "$build_dir/fuzz" -type f -name "$1_fuzzer" -perm -u+x 2>/dev/null | head -n 1
}

# Inputs libFuzzer stopped on; slow-unit-* files only note slow inputs.
count_findings() {
  find "$1" -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
    -o -name 'oom-*' \) | wc -l
}

# Runs one target; its summary line goes to fuzz-work/<target>/summary.
run_target() {
  local t="$1"
  local dir="$work_dir/$t"
  local program
  program="$(program_of "$t")"
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local seed="$root/fuzz/corpus/$t"
  local before
  before="$(count_findings "$dir/artifacts")"
  if [ -z "$program" ]; then
    echo "$t - - - - - missing" >"$dir/summary"
    return
  fi
  local seeds=()
  [ -d "$seed" ] && seeds=("$seed")
  local status=0
  ASAN_OPTIONS="halt_on_error=1:detect_leaks=1:abort_on_error=0:${ASAN_OPTIONS:-}" \
  UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}" \
    "$program" -max_total_time="$seconds" -timeout="$timeout_s" \
      -rss_limit_mb="$rss_mb" -print_final_stats=1 \
      -artifact_prefix="$dir/artifacts/" "$dir/corpus" "${seeds[@]}" \
      >"$dir/log" 2>&1 || status=$?
  local execs cov ft corpus found result
  execs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)"
  [ -n "$execs" ] || execs="$(grep -oE '^#[0-9]+' "$dir/log" | tail -n 1 | tr -d '#')"
  cov="$(grep -oE ' cov: [0-9]+' "$dir/log" | tail -n 1 | grep -oE '[0-9]+')"
  ft="$(grep -oE ' ft: [0-9]+' "$dir/log" | tail -n 1 | grep -oE '[0-9]+')"
  corpus="$(find "$dir/corpus" -type f | wc -l)"
  found=$(($(count_findings "$dir/artifacts") - before))
  result=ok
  if [ "$status" -ne 0 ] || [ "$found" -gt 0 ] ||
     grep -qE '^(==[0-9]+==ERROR|SUMMARY: (Address|UndefinedBehavior|Leak)Sanitizer)|runtime error:' "$dir/log"; then
    result=CRASH
    [ "$found" -gt 0 ] || found=1
    if grep -q 'ERROR: libFuzzer: timeout' "$dir/log"; then
      # On a loaded (or paused) machine an input can pass the time limit
      # without hanging: the input is replayed alone to tell.
      result=TIMEOUT
      local artifact
      artifact="$(ls -t "$dir/artifacts"/timeout-* 2>/dev/null | head -n 1)"
      if [ -n "$artifact" ] &&
         timeout "$timeout_s" "$program" -runs=1 "$artifact" >/dev/null 2>&1; then
        result=TIMEOUT-not-reproduced-alone
      fi
    fi
  fi
  echo "$t ${execs:--} ${cov:--} ${ft:--} $corpus $found $result" >"$dir/summary"
}

mkdir -p "$work_dir"
echo "fuzzing ${#targets[@]} targets for ${seconds} s each, $jobs at a time; work corpus in $work_dir"
for t in "${targets[@]}"; do
  rm -f "$work_dir/$t/summary"
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n
  done
  run_target "$t" &
done
wait

failed=0
printf '%-32s %12s %8s %8s %8s %8s  %s\n' target executions cov ft corpus crashes result
for t in "${targets[@]}"; do
  read -r name execs cov ft corpus found result <"$work_dir/$t/summary" ||
    { name="$t"; execs=-; cov=-; ft=-; corpus=-; found=-; result=missing; }
  printf '%-32s %12s %8s %8s %8s %8s  %s\n' "$name" "$execs" "$cov" "$ft" "$corpus" "$found" "$result"
  if [ "$result" != ok ]; then
    failed=1
    [ "$result" = missing ] || echo "    see $work_dir/$t/log and $work_dir/$t/artifacts/"
  fi
done
exit "$failed"
