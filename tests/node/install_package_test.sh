#!/usr/bin/env bash
# The Node.js package as an application developer makes and uses it, outside
# the source tree: installs the framework into a temporary prefix, builds the
# add-on from a copy of node/ against that prefix (its CMake package, through
# npm_cmake_CORVANE_PREFIX), packs it, installs the tarball into a new
# application folder, compiles the application's TypeScript client with
# `tsc --strict` against the shipped index.d.ts and runs it against the
# local test service with a second engine process (node_e2e_peer): it must
# receive a remote video frame and the connection states 2 and 3.
# Arguments: the build tree, node/ of the source tree (its node_modules
# installed), the local test service, the second participant.
set -euo pipefail
build="$1"
node_src="$2"
service="$(realpath "$3")"
peer="$(realpath "$4")"
here="$(cd "$(dirname "$0")" && pwd)"
work=$(mktemp -d "${TMPDIR:-/tmp}/corvane_node_install_XXXXXX")
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then
    kill "$service_pid" 2>/dev/null || true
    wait "$service_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
[ -d "$node_src/node_modules/cmake-js" ] \
  || fail "$node_src/node_modules is missing: bash scripts/install_deps.sh --tests installs it"

cmake --install "$build" --prefix "$work/prefix" >"$work/install.log"

# The package's sources alone, away from the source tree (no ../include,
# no ../build), with the development packages the source tree installed.
mkdir -p "$work/src/node"
(cd "$node_src" && tar -cf - --exclude=./build --exclude=./stage --exclude='./*.tgz' .) \
  | tar -xf - -C "$work/src/node"
(cd "$work/src/node" \
  && npm_cmake_CORVANE_PREFIX="$work/prefix" npm_cmake_CORVANE_NODE_TESTS=OFF \
     npm install --offline --no-audit --no-fund >"$work/npm-install.log" 2>&1) \
  || { tail -n 40 "$work/npm-install.log"; fail "npm install against the prefix"; }
grep -q "CorvaneRTC from the CMake package of $work/prefix" "$work/npm-install.log" \
  || { cat "$work/npm-install.log"; fail "the add-on did not use the prefix's CMake package"; }
tarball=$(cd "$work/src/node" && npm run --silent pack -- "$work")
[ -f "$tarball" ] || fail "npm run pack made no tarball ($tarball)"

# The application.
app="$work/app"
mkdir -p "$app"
cp "$here/install_app/client.ts" "$app/"
sed "s|@TYPE_ROOTS@|$node_src/node_modules/@types|" "$here/install_app/tsconfig.json.in" >"$app/tsconfig.json"
echo '{"name":"app","version":"1.0.0","private":true}' >"$app/package.json"
(cd "$app" && npm install --offline --no-audit --no-fund "$tarball" >"$work/app-install.log" 2>&1) \
  || { cat "$work/app-install.log"; fail "npm install of the tarball"; }
node "$node_src/node_modules/typescript/bin/tsc" -p "$app" \
  || fail "client.ts does not compile with tsc --strict against the shipped types"
echo "client.ts compiles with tsc --strict against the shipped index.d.ts"

mkdir -p "$work/service" "$work/log"
"$service" --out "$work/service" >"$work/service.out" 2>"$work/service.err" &
service_pid=$!
for _ in $(seq 1 200); do
  [ -s "$work/service.out" ] && break
  sleep 0.1
done
line=$(head -n 1 "$work/service.out")
port=$(sed -n 's/.*"https_port" *: *\([0-9]*\).*/\1/p' <<<"$line")
ca=$(sed -n 's/.*"ca_file" *: *"\([^"]*\)".*/\1/p' <<<"$line")
[ -n "$port" ] && [ -n "$ca" ] || { cat "$work/service.err"; fail "the test service did not start: $line"; }

result=$(cd "$app" && SSL_CERT_FILE="$ca" timeout -k 5 120 node out/client.js "$work/log" "127.0.0.1:$port" "$peer" \
  | grep '^{') || fail "the client failed"
echo "client: $result"
node -e '
const r = JSON.parse(process.argv[1]);
const problems = [];
const want = (ok, what) => { if (!ok) problems.push(what); };
want(r.created === 0, "createDAREvuro answered 0");
want(r.join === 0 && r.joined, "joined the room");
want(r.subscribed === 0, "subscribed the peer");
want(r.states.includes(2) && r.states.includes(3), "connection states 2 and 3");
want(r.states.indexOf(2) < r.states.indexOf(3), "2 before 3");
want(r.frame !== null && r.frame.user_id === "peer" && r.frame.width > 0, "a remote video frame of the peer");
want(r.peer === 0, "the peer exited with 0");
want(r.room === 0 && r.destroyed === 0, "room and engine destroyed");
if (problems.length) { console.log("missing: " + problems.join(", ")); process.exit(1); }
' "$result" || fail "the client did not receive what it should"
echo "PASS: installed package joined, received a remote frame and connection states 2 and 3"
