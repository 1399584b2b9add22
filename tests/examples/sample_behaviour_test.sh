#!/usr/bin/env bash
# The sample's command line and how it ends: --help and an unknown argument;
# a service with nothing listening and one whose certificate is not
# trusted, which the sample names in one line each; and SIGTERM during a
# call, after which the sample leaves, stops the local test service it
# started and removes its temporary folders.
# Arguments: the sample program, the local test service program.
set -uo pipefail
sample="$1"
service="$2"
work=$(mktemp -d)
service_pid=""
trap '[ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null; rm -rf "$work"' EXIT
fail() { echo "$1"; [ -f "$work/out" ] && cat "$work/out"; exit 1; }

# --help: the usage on stdout, exit 0, no engine made.
"$sample" --help >"$work/out" 2>&1 || fail "--help did not exit 0"
grep -q "^usage: vexo_sample" "$work/out" || fail "--help printed no usage"
grep -q -- "--seconds N" "$work/out" || fail "the usage does not name --seconds"
grep -q "engine created" "$work/out" && fail "--help made an engine"

# Unknown arguments and bad values: a line naming it, the usage, exit 2.
for args in "--no-such-flag" "--seconds" "--seconds 0" "--seconds five" "extra"; do
  # shellcheck disable=SC2086
  "$sample" $args >"$work/out" 2>&1
  status=$?
  [ "$status" -eq 2 ] || fail "\"$args\" exited $status, not 2"
  grep -q "^vexo_sample: " "$work/out" || fail "\"$args\" gave no reason"
  grep -q "^usage: vexo_sample" "$work/out" || fail "\"$args\" printed no usage"
done

# A port with nothing listening: one line that says so, within seconds.
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1]); s.close()')
start=$(date +%s)
"$sample" --service "127.0.0.1:$port" >"$work/out" 2>&1
status=$?
elapsed=$(( $(date +%s) - start ))
[ "$status" -eq 1 ] || fail "the unreachable service gave exit $status, not 1"
grep -q "^vexo_sample: the join did not complete: nothing is listening at 127.0.0.1:$port (connection refused: engine warning -1086)$" "$work/out" \
  || fail "no one-line reason for the unreachable service"
grep -q "no join result" "$work/out" && fail "the old time-out text is still printed"
[ "$elapsed" -lt 25 ] || fail "the unreachable service took $elapsed s to report"
echo "unreachable service reported in $elapsed s"

# A running service whose CA the sample is not given: the engine refuses
# its certificate, and the sample says so in one line at once.
"$service" >"$work/service_out" 2>&1 &
service_pid=$!
for _ in $(seq 1 300); do
  grep -q '"https_port"' "$work/service_out" && break
  sleep 0.1
done
https_port=$(/usr/bin/python3 -c 'import json,sys; print(json.loads(next(l for l in open(sys.argv[1]) if l.startswith("{")))["https_port"])' "$work/service_out") \
  || fail "the test service printed no ports"
start=$(date +%s)
env -u SSL_CERT_FILE "$sample" --service "127.0.0.1:$https_port" >"$work/out" 2>&1
status=$?
elapsed=$(( $(date +%s) - start ))
kill "$service_pid" 2>/dev/null
wait "$service_pid" 2>/dev/null
service_pid=""
[ "$status" -eq 1 ] || fail "the untrusted service gave exit $status, not 1"
grep -q "^vexo_sample: the join did not complete: the certificate of the service at 127.0.0.1:$https_port is not trusted (" "$work/out" \
  || fail "no one-line reason for the untrusted certificate"
[ "$elapsed" -lt 15 ] || fail "the untrusted certificate took $elapsed s to report"
echo "untrusted certificate reported in $elapsed s"

# SIGTERM during a long call.
"$sample" --service-program "$service" --seconds 300 >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q "the call runs 300 s" "$work/out" && break
  kill -0 "$pid" 2>/dev/null || fail "the sample ended before its call ran"
  sleep 0.1
done
grep -q "the call runs 300 s" "$work/out" || { kill -KILL "$pid"; fail "the call did not start"; }
service_pid=$(sed -n 's/^local test service started at .* (pid \([0-9]*\)), folder .*/\1/p' "$work/out")
service_folder=$(sed -n 's/^local test service started at .* (pid [0-9]*), folder \(.*\)$/\1/p' "$work/out")
recording_folder=$(sed -n 's/^recording folder: //p' "$work/out")
[ -n "$service_pid" ] && [ -n "$service_folder" ] || { kill -KILL "$pid"; fail "no service pid or folder printed"; }
[ -d "$service_folder" ] || { kill -KILL "$pid"; fail "the service folder does not exist during the call"; }
kill -TERM "$pid"
for _ in $(seq 1 150); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  fail "the sample did not stop within 15 s of SIGTERM"
fi
wait "$pid"
status=$?
[ "$status" -eq 143 ] || fail "SIGTERM gave exit $status, not 143"
grep -q "^stopped by signal 15: the engines left the room$" "$work/out" || fail "no stop line"
kill -0 "$service_pid" 2>/dev/null && fail "the local test service still runs"
service_pid=""
[ -e "$service_folder" ] && fail "the service folder $service_folder was left"
[ -n "$recording_folder" ] && [ -e "$recording_folder" ] && fail "the recording folder was left"

# The service dies during the call: the sample says the connection was lost
# and stops within a few seconds, removing its folders.
"$sample" --service-program "$service" --seconds 300 >"$work/out" 2>&1 &
pid=$!
for _ in $(seq 1 600); do
  grep -q "the call runs 300 s" "$work/out" && break
  kill -0 "$pid" 2>/dev/null || fail "the sample ended before its call ran"
  sleep 0.1
done
service_pid=$(sed -n 's/^local test service started at .* (pid \([0-9]*\)), folder .*/\1/p' "$work/out")
service_folder=$(sed -n 's/^local test service started at .* (pid [0-9]*), folder \(.*\)$/\1/p' "$work/out")
[ -n "$service_pid" ] || { kill -KILL "$pid"; fail "no service pid printed"; }
kill -KILL "$service_pid"
service_pid=""
for _ in $(seq 1 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
if kill -0 "$pid" 2>/dev/null; then
  kill -KILL "$pid"
  fail "the sample did not stop within 10 s of the service's end"
fi
wait "$pid"
status=$?
[ "$status" -eq 1 ] || fail "the lost service gave exit $status, not 1"
grep -q "^vexo_sample: the connection to the service was lost: the test service is gone (killed by signal 9)$" "$work/out" \
  || fail "no one-line report of the lost connection"
[ -e "$service_folder" ] && fail "the service folder $service_folder was left"
echo "sample behaviour passed"
