'use strict';
// The watermark methods: what reaches the engine stand-in, results, pending
// errors and log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits, checkFamilyCases } = require('./helpers');

const run = runFamily('watermark');

testFamilyExits(run);

test('results, engine calls and pending errors', async (t) => {
  // 0.1 and the others as the nearest 32-bit floats.
  const landscape = '0.100000001 0.200000003 0.300000012 0.400000006';
  const cases = [
    // [case, result (undefined when an error is thrown), engine calls, error]
    ['no engine', -1, [], null],
    ['clear no engine', -1, [], null],
    // The engine places one position: the landscape one.
    ['set', 71, [`setVideoWatermark 1 /w/logo.png 0 ${landscape}`], null],
    ['set function config', 71, [`setVideoWatermark 0 /w/logo.png 1 ${landscape}`], null],
    ['set number path', -1, [], null],
    ['set string index', -1, [], null],
    ['set missing config', -1, [], null],
    ['set missing portrait', undefined, [`setVideoWatermark 0 /w/logo.png 1 ${landscape}`], /Cannot convert undefined or null to object/],
    ['set missing flag', undefined, ['setVideoWatermark 0 /w/logo.png 0 0 0 0 0'], /A boolean was expected/],
    // A number in place of a position has no "x".
    ['set position number', undefined, ['setVideoWatermark 0 /w/logo.png 1 0 0 0 0'], /A number was expected/],
    ['clear', 72, ['clearVideoWatermark 1'], null],
    ['clear missing', -1, [], null],
  ];
  await checkFamilyCases(t, run, cases);
});

test('invalid-argument and exit lines', () => {
  const text = run.log.join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] setVideoWatermark\(\d+\), m_pDarEvuro is nullptr$/m);
  assert.match(text, /\[E\] \[tid: \d+\] Param Invalid: setVideoWatermark\(\d+\)$/m);
  assert.match(text, /\[E\] \[tid: \d+\] Param Invalid: clearVideoWatermark\(\d+\)$/m);
  assert.match(text, /-setVideoWatermark\(\d+\), ret: 71$/m);
  assert.match(text, /-clearVideoWatermark\(\d+\), ret: 72$/m);
});
