'use strict';
// What the built methods hand to the engine, read back from the engine
// stand-in that the child process preloads in place of the framework's.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { tempDir, logFiles, readLines, runChild } = require('./helpers');

function runDouble(script, env = {}) {
  const dir = tempDir('double');
  const record = path.join(dir, 'engine-calls.txt');
  const r = runChild(script, [dir], { engineDouble: true, env: { VEXO_ENGINE_DOUBLE_RECORD: record, ...env } });
  const calls = fs.existsSync(record) ? fs.readFileSync(record, 'utf8').split('\n').filter(Boolean) : [];
  const results = Object.fromEntries(r.stdout.split('\n').filter((l) => l.startsWith('['))
    .map((l) => JSON.parse(l)));
  const log = logFiles(dir).map((f) => readLines(f)).flat();
  return { r, calls, results, log };
}

const run = runDouble('double_calls.js');

test('the child exits by itself after destroyDAREvuro', () => {
  assert.strictEqual(run.r.signal, null, 'the child had to be killed');
  assert.strictEqual(run.r.status, 0, run.r.stderr);
});

test('createDAREvuro registers the observers; a second call registers them again', () => {
  const created = run.calls.filter((c) => /^(createDAREvuro|register)/.test(c));
  assert.deepStrictEqual(created.map((c) => c.split(' ')[0]), [
    'createDAREvuro', 'registerVideoFrameObserver', 'registerAudioFrameObserver',
    'createDAREvuro', 'registerVideoFrameObserver', 'registerAudioFrameObserver',
  ]);
  assert.ok(created.every((c) => !c.startsWith('register') || c.endsWith(' set')));
  assert.strictEqual(run.results.create, 0);
  assert.strictEqual(run.results['create again'], 0);
});

test('method results and what reached the engine', async (t) => {
  const cases = [
    // [case printed by the fixture, result, engine call or null when the engine was not called]
    ['feedback 1 3 12', 7, 'feedback 3 1 4 2048 desc=sound and video'],
    ['feedback 0 13 -1', 7, 'feedback 1 0 desc=none'],
    ['feedback empty', 7, 'feedback 0 desc=empty'],
    ['feedback string', -1, null],
    // A refused element leaves the error pending; the later ones read as 0.
    ['feedback mistyped element', 'A number was expected', 'feedback 3 2 0 0 desc=mistyped'],
    ['network', 3, 'startNetworkDetection 1 500 0 0'],
    ['network fraction', 3, 'startNetworkDetection 0 99 1 -1'],
    ['network number flag', -1, null],
    ['network missing', -1, null],
    ['stop network', 0, 'stopNetworkDetection'],
    ['priority', 5, 'setRemoteUserPriority room user 200'],
    ['priority bad', -1, null],
    // The stand-in answers -6002 to setBusinessId; the method reports 0.
    ['business', 0, 'setBusinessId biz'],
    ['business bad', -1, null],
    // The engine receives the parameters as given, password included.
    ['runtime', 0, 'setRuntimeParameters {"rtc.proxy_info":{"http":{"ip":"h","port":1,' +
      '"username":"a","password":"runtime-secret"}}}'],
    ['runtime object', -1, null],
    ['runtime long', 0, `setRuntimeParameters {"k":"${'x'.repeat(20000)}"}`],
    ['error text of a string', '', null],
    ['process id', String(run.r.pid), null],
    ['other object without engine', -1, null],
    ['destroy', 0, 'destroyDAREvuro'],
    ['destroy again', -1, null],
    ['feedback after destroy', -1, null],
  ];
  const engineCalls = run.calls.filter((c) => !/^(createDAREvuro|register)/.test(c));
  const expectedCalls = [];
  for (const [name, result, call] of cases) {
    await t.test(name, () => assert.strictEqual(run.results[name], result));
    if (call) expectedCalls.push(call);
  }
  assert.deepStrictEqual(engineCalls, expectedCalls);
});

test('the log shows the feedback size and masks every proxy password', () => {
  const text = run.log.join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] feedback\(\d+\), feedback: sound and video, size: 3/);
  assert.match(text, /feedback\(\d+\), feedback: none, size: 1/);
  assert.match(text, /\[E\] \[tid: \d+\] Param Invalid: feedback\(\d+\)$/m);
  assert.match(text, /\[E\] \[tid: \d+\] Param Invalid: startNetworkDetection\(\d+\)$/m);
  assert.match(text, /\[I\] \[tid: \d+\] setRuntimeParameters\(\d+\), Param is invalid/);
  assert.match(text, / params: \{"rtc.proxy_info":\{"socks5":\{.*"password":"\*\*\*\*\*\*"/);
  assert.match(text, /json string: \{"rtc.proxy_info":\{"http":\{.*"password":"\*\*\*\*\*\*"/);
  assert.doesNotMatch(text, /secret/);
});

test('module functions and objects without engine write their lines', () => {
  const text = run.log.join('\n');
  assert.match(text, /\+getErrorDescription\(\d+\)\n.*getErrorDescription\(\d+\), Param is invalid/);
  assert.match(text, new RegExp(`-getCurrentProcessId\\(\\d+\\), id: ${run.r.pid} ret: 0`));
  assert.match(text, /\+setBusinessId\(\d+\)\n.*setBusinessId\(\d+\), m_pDarEvuro is nullptr\n.*-setBusinessId\(\d+\), ret: -1/);
});

test('a log line is cut at 10240 octets', () => {
  const long = run.log.find((l) => l.includes('json string: {"k":"xxx'));
  assert.ok(long, 'the long parameters line was written');
  assert.strictEqual(Buffer.byteLength(long) + 1, 10240);
});

test('a failed createDAREvuro returns -1 and leaves nothing running', () => {
  const failed = runDouble('failed_create.js', { VEXO_ENGINE_DOUBLE_FAIL: '1' });
  assert.strictEqual(failed.r.signal, null, 'the child had to be killed');
  assert.strictEqual(failed.r.status, 0, failed.r.stderr);
  assert.match(failed.r.stdout, /created -1/);
  assert.deepStrictEqual(failed.calls.map((c) => c.split(' ')[0]), ['createDAREvuro']);
});
