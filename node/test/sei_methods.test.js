'use strict';
// The stream fallback, simulcast and SEI message methods: what reaches the
// engine stand-in (the SEI octets in hex), results and log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits } = require('./helpers');

const run = runFamily('sei');

testFamilyExits(run);

test('results and engine calls', async (t) => {
  const hex = (text) => Buffer.from(text).toString('hex');
  const cases = [
    // [case, result, engine calls]
    ['no engine', -1, []],
    ['fallback no engine', -1, []],
    ['publish fallback', 41, ['setPublishFallbackOption 1']],
    ['publish fallback string', -1, []],
    ['subscribe fallback', 42, ['setSubscribeFallbackOption 2']],
    ['subscribe fallback missing', -1, []],
    // The engine's answer is not reported.
    ['simulcast', 0, ['enableSimulcastMode 1']],
    ['simulcast number', -1, []],
    ['sei buffer', 0, [`sendSEIMessage 0 5 1 ${hex('hello')}`]],
    ['sei int32', 0, ['sendSEIMessage 1 8 2 01000000ffffffff']],
    ['sei view', 0, [`sendSEIMessage 0 6 0 ${hex('456789')}`]],
    ['sei uint16 view', 0, ['sendSEIMessage 0 4 0 01020304']],
    ['sei float64', 0, ['sendSEIMessage 0 8 0 000000000000f03f']],
    ['sei 4097', -1, ['sendSEIMessage 0 4097 1']],
    ['sei empty', -1, ['sendSEIMessage 0 0 1']],
    ['sei negative repeat', -1, [`sendSEIMessage 0 1 -1 ${hex('x')}`]],
    ['sei plain array', -1, []],
    ['sei array buffer', -1, []],
    ['sei data view', -1, []],
    ['sei missing repeat', -1, []],
    ['sei string index', -1, []],
  ];
  for (const [name, result, calls] of cases) {
    await t.test(name, () => {
      assert.deepStrictEqual(run.results[name], { value: result, error: null });
      assert.deepStrictEqual(run.calls[name], calls);
    });
  }
});

test('invalid-argument texts and exit lines', () => {
  const text = run.log.join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] sendSEIMessage\(\d+\), m_pDarEvuro is nullptr$/m);
  assert.match(text, /\[I\] \[tid: \d+\] setPublishFallbackOption\(\d+\), Param Invalid$/m);
  assert.match(text, /\[I\] \[tid: \d+\] setSubscribeFallbackOption\(\d+\), Param Invalid$/m);
  assert.match(text, /\[E\] \[tid: \d+\] Param Invalid: enableSimulcastMode\(\d+\)$/m);
  assert.strictEqual(text.match(/\[I\] \[tid: \d+\] sendSEIMessage\(\d+\) param is not valid$/mg).length, 5);
  // Both exit lines end with a space; the simulcast one has no space after the colon.
  assert.match(text, /-enableSimulcastMode\(\d+\), ret:0 $/m);
  assert.match(text, /-enableSimulcastMode\(\d+\), ret:-1 $/m);
  assert.match(text, /-sendSEIMessage\(\d+\), ret: 0 $/m);
  assert.match(text, /-sendSEIMessage\(\d+\), ret: -1 $/m);
});
