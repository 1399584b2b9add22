'use strict';
// The video object's lifecycle against the framework's engine (no service is
// reachable: creation still succeeds), and the processes that use it.
const { offlineParameters } = require('./offline_hosts');
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { tempDir, logFiles, readLines, runChild } = require('./helpers');
const sdk = require('..');

const LINE = /^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d:\d{3} \[[EWIDV]\] \[tid: \d+\] /;

test('createDAREvuro without a service returns 0 and writes its log in the folder', () => {
  const dir = tempDir('create');
  const video = new sdk.zolvanVideo();
  assert.strictEqual(video.createDAREvuro('talvik-test', dir, () => {}, offlineParameters()), 0);
  const files = logFiles(dir);
  assert.strictEqual(files.length, 1);
  assert.match(path.basename(files[0]), /^\d{4}-\d\d-\d\d-\d\d-\d\d-\d\d-node\.log$/);
  assert.strictEqual(video.setBusinessId('biz'), 0);
  assert.strictEqual(video.destroyDAREvuro(), 0);
  assert.strictEqual(video.destroyDAREvuro(), -1, 'a second destroy has no engine');
  assert.strictEqual(video.setBusinessId('biz'), -1);
  const lines = readLines(files[0]);
  for (const line of lines) assert.match(line, LINE);
  const text = lines.join('\n');
  // The engine's own threads (network type, log reports) write beside the
  // calls: pairs of lines are looked for among the calling thread's lines.
  const own = lines.filter((line) => line.includes(`[tid: ${process.pid}] `)).join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] \[CreateDstFile\] internal, opened file: /);
  assert.match(text, /-createDAREvuro\(\d+\), ret: 0,DAREvuro Version is: 3\.45\.114/);
  assert.match(text, new RegExp(`\\+createDAREvuro\\(\\d+\\) getCurrentProcessId=${process.pid}`));
  assert.match(own, /\+setBusinessId\(\d+\)\n.*-setBusinessId\(\d+\), ret: 0/);
  assert.match(own, /destroyDAREvuro\(\d+\), before CloseDstFile\n.*\+CloseDstFile$/);
});

test('create, destroy, create opens a new file (the same name within one second)', () => {
  const dir = tempDir('recreate');
  const video = new sdk.zolvanVideo();
  assert.strictEqual(video.createDAREvuro('talvik-test', dir, () => {}, offlineParameters()), 0);
  const first = logFiles(dir)[0];
  assert.strictEqual(video.destroyDAREvuro(), 0);
  assert.match(fs.readFileSync(first, 'utf8'), /\+destroyDAREvuro/);
  assert.strictEqual(video.createDAREvuro('talvik-test', dir, () => {}, offlineParameters()), 0);
  const files = logFiles(dir);
  const second = files[files.length - 1];
  if (second === first) {
    assert.strictEqual(files.length, 1);
  } else {
    assert.strictEqual(files.length, 2);
  }
  // Either way the new run's file starts afresh.
  const text = fs.readFileSync(second, 'utf8');
  assert.doesNotMatch(text, /destroyDAREvuro/);
  assert.match(text, /opened file: /);
  assert.strictEqual(video.destroyDAREvuro(), 0);
});

test('a second createDAREvuro keeps the engine and the first file', () => {
  const dir = tempDir('twice');
  const video = new sdk.zolvanVideo();
  assert.strictEqual(video.createDAREvuro('talvik-test', dir, () => {}, offlineParameters()), 0);
  assert.strictEqual(video.createDAREvuro('talvik-test', dir, () => {}, offlineParameters()), 0);
  const other = new sdk.zolvanVideo();
  assert.strictEqual(other.createDAREvuro('talvik-test', dir, () => {}, offlineParameters()), 0);
  const files = logFiles(dir);
  assert.strictEqual(files.length, 1);
  const text = fs.readFileSync(files[0], 'utf8');
  assert.match(text, /\[CreateDstFile\] internal, open file failed/);
  // Destroying through either object leaves neither with a stale engine.
  assert.strictEqual(other.destroyDAREvuro(), 0);
  assert.strictEqual(video.destroyDAREvuro(), -1);
  assert.strictEqual(video.setBusinessId('biz'), -1);
});

test('bad arguments of createDAREvuro', async (t) => {
  const dir = tempDir('bad');
  const cases = [
    // [name, arguments]
    ['app_id as a number', [1234, dir, () => {}, '{}']],
    ['log_dir as a number', ['talvik-test', 7, () => {}, '{}']],
    ['no arguments', []],
  ];
  for (const [name, args] of cases) {
    await t.test(name, () => {
      const video = new sdk.zolvanVideo();
      assert.strictEqual(video.createDAREvuro(...args), -1);
      assert.strictEqual(video.destroyDAREvuro(), -1, 'no engine was made');
    });
  }
  await t.test('a correct call after a refused one succeeds', () => {
    const video = new sdk.zolvanVideo();
    assert.strictEqual(video.createDAREvuro(1234, dir, () => {}, offlineParameters()), -1);
    assert.strictEqual(video.createDAREvuro('talvik-test', dir, () => {}, offlineParameters()), 0);
    assert.strictEqual(video.destroyDAREvuro(), 0);
  });
  await t.test('a callback that is not a function throws; the engine still exists', () => {
    const video = new sdk.zolvanVideo();
    assert.throws(() => video.createDAREvuro('talvik-test', dir, 42, offlineParameters()));
    assert.strictEqual(video.destroyDAREvuro(), 0);
  });
  assert.strictEqual(logFiles(dir).length > 0, true);
});

test('a log folder that does not exist: the engine runs without log', () => {
  const dir = path.join(tempDir('missing'), 'not', 'there');
  const video = new sdk.zolvanVideo();
  assert.strictEqual(video.createDAREvuro('talvik-test', dir, () => {}, offlineParameters()), 0);
  assert.strictEqual(fs.existsSync(dir), false);
  assert.strictEqual(video.destroyDAREvuro(), 0);
});

test('an empty log_dir writes under the home folder', () => {
  const home = tempDir('home');
  const folder = path.join(home, '.vexortc', 'zolvan', 'electron');
  fs.mkdirSync(folder, { recursive: true });
  const r = runChild('create_destroy.js', [''], { env: { HOME: home } });
  assert.strictEqual(r.status, 0, r.stderr);
  assert.strictEqual(logFiles(folder).length, 1);
});

test('a process that destroyed its engine exits by itself', async (t) => {
  const cases = [
    // [mode, what createDAREvuro printed]
    ['destroy', 'created 0'],
    // The callback function of the first call is released when the second
    // replaces it, the second's when the engine is gone.
    ['twice', 'created 0 0'],
    ['not-function', 'created threw Error'],
  ];
  for (const [mode, created] of cases) {
    await t.test(mode, () => {
      const r = runChild('create_destroy.js', [tempDir('exit'), mode]);
      assert.strictEqual(r.signal, null, 'the child had to be killed');
      assert.strictEqual(r.status, 0, r.stderr);
      assert.strictEqual(r.stdout.split('\n').slice(0, 2).join('\n'), `${created}\ndestroyed 0`);
    });
  }
});

test('an engine still held is destroyed when a worker environment ends', () => {
  const dir = tempDir('teardown');
  const r = runChild('worker_teardown.js', [dir]);
  assert.strictEqual(r.signal, null, 'the child had to be killed');
  assert.strictEqual(r.status, 0, r.stderr);
  assert.match(r.stdout, /created 0\nVexoDAREvuro destructure\nterminated\n/);
  const lines = readLines(logFiles(dir)[0]);
  const destructor = lines.find((line) => /~VexoDAREvuro\(\d+\), before CloseDstFile$/.test(line));
  assert.ok(destructor, 'the destructor closes the file');
  // Only the destroying thread's lines: the engine's threads may write beside it.
  const tid = destructor.match(/\[tid: (\d+)\]/)[1];
  const own = lines.filter((line) => line.includes(`[tid: ${tid}] `)).join('\n');
  assert.match(own, /~VexoDAREvuro\(\d+\), before CloseDstFile\n.*\+CloseDstFile$/);
  assert.match(lines[lines.length - 1], /\+CloseDstFile$/);
});

test('process.exit with the engine alive destroys it first', () => {
  const dir = tempDir('exit-alive');
  const r = runChild('create_destroy.js', [dir, 'keep']);
  assert.strictEqual(r.signal, null);
  assert.strictEqual(r.status, 0, r.stderr);
  assert.match(fs.readFileSync(logFiles(dir)[0], 'utf8'), /\+CloseDstFile\n$/);
});

test('the video object is kept while its engine lives and collected after', () => {
  const dir = tempDir('gc');
  const r = runChild('gc_pinning.js', [dir], { nodeArgs: ['--expose-gc'] });
  assert.strictEqual(r.status, 0, r.stderr);
  const out = r.stdout;
  assert.match(out, /alive while engine: true\n/);
  // Nothing was collected while the engine lived.
  assert.doesNotMatch(out.slice(0, out.indexOf('destroyed 0')), /destructure/);
  assert.match(out, /destroyed 0\n(.*\n)*VexoDAREvuro destructure\n(.*\n)*alive after destroy: false/);
  assert.match(out, /plain alive: false/);
});

test('events the engine raises while createDAREvuro runs reach the callback', () => {
  // The engine stand-in raises "connecting" then "connected" on its own
  // thread before createDAREvuro returns, as the engine does when it starts
  // connecting to its service.
  const r = runChild('create_events.js', [tempDir('create-events'), '2'],
    { engineDouble: true, env: { VEXO_ENGINE_DOUBLE_CREATE_STATES: '2,3' } });
  assert.strictEqual(r.signal, null, 'the child had to be killed');
  assert.strictEqual(r.status, 0, r.stderr);
  assert.deepStrictEqual(JSON.parse(r.stdout.split('\n')[0]), { states: [2, 3], destroyed: 0 });
});
