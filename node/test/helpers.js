'use strict';
// Shared pieces of the add-on's tests: where the built add-ons lie, private
// temporary folders, child Node processes and log files.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const test = require('node:test');
const assert = require('node:assert');

const packageDir = path.join(__dirname, '..');
const releaseDir = path.join(packageDir, 'build', 'Release');
const addonPath = path.join(releaseDir, 'talvik_meeting_sdk.node');
// The test build: the same sources with the export "__test".
const testAddonPath = path.join(releaseDir, 'talvik_meeting_sdk_test.node');
const probePath = path.join(releaseDir, 'vexo_node_probe.node');
const engineDoublePath = path.join(releaseDir, 'libvexo_engine_double.so');

for (const built of [addonPath, testAddonPath, probePath, engineDoublePath]) {
  if (!fs.existsSync(built)) {
    throw new Error(`${built} is missing: run \`npm install\` in ${packageDir} first`);
  }
}

// The framework the add-on was built against, as its build wrote it:
// { from, library, build_dir } (build_dir: the framework build folder when it
// came from one, else "").
const framework = JSON.parse(fs.readFileSync(path.join(packageDir, 'build', 'corvane_framework.json'), 'utf8'));
// The folder of the main build whose programs the end-to-end tests run:
// VEXO_NODE_E2E_BUILD_DIR, else the build folder the add-on was built against.
const mainBuildDir = process.env.VEXO_NODE_E2E_BUILD_DIR || framework.build_dir;

// What a test needs from the main build beyond the framework: `file` (a
// path), made by the main build's target `target`. Answers the test's skip
// reason when it is missing (a framework-only build, or an installed
// framework, lacks it), or false. With VEXO_NODE_E2E_REQUIRED=1 (CTest sets
// it: the whole build is there) a missing file fails instead.
function lacking(file, target) {
  if (file && fs.existsSync(file)) return false;
  const reason = mainBuildDir
    ? `${file} is missing: the build ${mainBuildDir} has no target ${target} built (build it, then npm install)`
    : `the add-on was built against the ${framework.from}, which has no ${target}: build against a full main build (npm_cmake_CORVANE_BUILD_DIR) or set VEXO_NODE_E2E_BUILD_DIR`;
  if (process.env.VEXO_NODE_E2E_REQUIRED === '1') throw new Error(reason);
  return reason;
}

// A new folder of this process under the system's temporary folder, removed
// when the process exits.
const madeDirs = [];
process.on('exit', () => {
  for (const dir of madeDirs) fs.rmSync(dir, { recursive: true, force: true });
});
function tempDir(name) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `talvik-${name}-${process.pid}-`));
  madeDirs.push(dir);
  return dir;
}

// The add-on log files of `dir`, oldest name first.
function logFiles(dir) {
  return fs.readdirSync(dir).filter((f) => f.endsWith('-node.log')).sort()
    .map((f) => path.join(dir, f));
}

function readLines(file) {
  return fs.readFileSync(file, 'utf8').split('\n').filter((l) => l.length > 0);
}

// Runs `script` (a file under fixtures/) in a child node with `env` added;
// with `engineDouble` the engine stand-in replaces the framework's engine.
// Returns { status, signal, stdout, stderr }; the child is killed after
// `timeoutMs`, which the callers treat as a failure to exit by itself.
function runChild(script, args = [], { env = {}, engineDouble = false, nodeArgs = [], timeoutMs = 60000 } = {}) {
  const childEnv = { ...process.env, ...env };
  if (engineDouble) {
    // A preloaded sanitizer runtime must stay first.
    childEnv.LD_PRELOAD = [process.env.LD_PRELOAD, engineDoublePath]
      .filter(Boolean).join(':');
  }
  const result = spawnSync(process.execPath,
    [...nodeArgs, path.join(__dirname, 'fixtures', script), ...args],
    { env: childEnv, encoding: 'utf8', timeout: timeoutMs, killSignal: 'SIGKILL',
      maxBuffer: 256 * 1024 * 1024 });
  return result;
}

// Runs one family's table of cases (fixtures/cases/<family>.js) with the
// engine stand-in. Returns the child's result, each case's { value, error },
// each case's engine calls (in order) and the add-on log's lines.
function runFamily(family, env = {}) {
  const dir = tempDir(family);
  const record = path.join(dir, 'engine-calls.txt');
  fs.writeFileSync(record, '');
  const r = runChild('method_cases.js', [dir, family],
    { engineDouble: true, env: { VEXO_ENGINE_DOUBLE_RECORD: record, ...env } });
  const results = childResults(r.stdout);
  const { calls } = readCallRecord(record);
  const log = logFiles(dir).map((f) => readLines(f)).flat();
  return { r, results, calls, log };
}

// The child's results: its lines of the form [case, value], as an object.
function childResults(stdout) {
  return Object.fromEntries(stdout.split('\n').filter((l) => l.startsWith('['))
    .map((l) => JSON.parse(l)));
}

// The engine stand-in's record of calls: every call in order (`all`), and
// the calls under each "# case" line (`calls`).
function readCallRecord(record) {
  const lines = fs.readFileSync(record, 'utf8').split('\n').filter(Boolean);
  const calls = {};
  let current = null;
  for (const line of lines) {
    if (line.startsWith('# ')) {
      current = line.slice(2);
      calls[current] = [];
    } else if (current !== null) {
      calls[current].push(line);
    }
  }
  return { all: lines.filter((l) => !l.startsWith('# ')), calls };
}

// Runs fixtures/room.js in `mode` ("events" or "media") with the engine
// stand-in: the handler operations `calls` are called in order on a fake
// engine thread (BigInts pass as "<digits>n"). The child must exit by
// itself; returns its results and the add-on log's lines.
function deliverEvents(mode, calls) {
  const dir = tempDir(`room-${mode}`);
  const json = JSON.stringify(calls, (k, v) => (typeof v === 'bigint' ? `${v}n` : v));
  const r = runChild('room.js', [mode, dir, json], { engineDouble: true });
  assert.strictEqual(r.signal, null, 'the child had to be killed');
  assert.strictEqual(r.status, 0, r.stderr);
  const log = logFiles(dir).map((f) => readLines(f)).flat();
  return { results: childResults(r.stdout), log };
}

// Runs fixtures/bridge.js "calls" with the engine stand-in: the video
// object's handler operations `calls` on the test build's fake engine
// thread. The child must exit cleanly; returns the events it received and
// the add-on log as one text.
function runBridgeEvents(name, calls) {
  const dir = tempDir(name);
  const r = runChild('bridge.js', ['calls', dir, JSON.stringify(calls)],
    { engineDouble: true, env: { VEXO_ENGINE_DOUBLE_RECORD: path.join(dir, 'calls.txt') } });
  assert.strictEqual(r.status, 0, r.stderr);
  const line = r.stdout.split('\n').find((l) => l.startsWith('["events"'));
  const log = logFiles(dir).map((f) => readLines(f)).flat();
  return { events: JSON.parse(line)[1], log: log.join('\n') };
}

// An event object with the same keys in the same order and the same values.
function assertSameEvent(got, expected) {
  assert.deepStrictEqual(got, expected);
  assert.strictEqual(JSON.stringify(got), JSON.stringify(expected), 'key order');
}

// The first test of a family's file: the child ran its table and exited by
// itself, and its destroyDAREvuro (with `create`, also its createDAREvuro)
// answered 0.
function testFamilyExits(run, { create = false } = {}) {
  test('the child exits by itself', () => {
    assert.strictEqual(run.r.signal, null, 'the child had to be killed');
    assert.strictEqual(run.r.status, 0, run.r.stderr);
    if (create) assert.strictEqual(run.results.create.value, 0);
    assert.strictEqual(run.results.destroy.value, 0);
  });
}

// Checks a family's table of cases as subtests of `t`: each row is [case,
// result (undefined when an error is thrown), engine calls, error pattern or
// null]. `sameValue` compares the result (by default strictly).
async function checkFamilyCases(t, run, cases, { sameValue = assert.strictEqual } = {}) {
  for (const [name, result, calls, error] of cases) {
    await t.test(name, () => {
      assert.deepStrictEqual(run.calls[name], calls);
      sameValue(run.results[name].value, result);
      if (error) assert.match(run.results[name].error, error);
      else assert.strictEqual(run.results[name].error, null);
    });
  }
}

module.exports = {
  runFamily, testFamilyExits, checkFamilyCases, childResults, readCallRecord, deliverEvents, runBridgeEvents,
  assertSameEvent,
  packageDir, releaseDir, framework, mainBuildDir, lacking, addonPath, testAddonPath, probePath, engineDoublePath, tempDir, logFiles,
  readLines, runChild,
};
