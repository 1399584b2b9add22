'use strict';
// The screen video capture methods: what reaches the engine stand-in,
// results, pending errors and log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits, checkFamilyCases } = require('./helpers');

const run = runFamily('screen_capture');

testFamilyExits(run);

test('results, engine calls and pending errors', async (t) => {
  // The presets: highlight on, 0xFF29CCA3, width 4; no windows; hint 0.
  const presets = 'highlight=1 4280929443 4';
  // After the source: application (null), pid, primary monitor.
  const empty = '(null) 0 0';
  const cases = [
    // [case, result (undefined when an error is thrown), engine calls, error]
    ['no engine', -1, [], null],
    ['stop no engine', -1, [], null],
    // Only type, id and name of the list entry are taken.
    ['start entry', 81, ['getScreenCaptureSourceList', 'release sources',
      `startScreenVideoCapture 1 -7  ${empty} hint=0 cursor=0 windows=null 0 ${presets}`], null],
    ['start presets', 81, [`startScreenVideoCapture 2 5 Screen 1 ${empty} hint=0 cursor=0 windows=null 0 ${presets}`], null],
    ['start highlight', 81, [`startScreenVideoCapture 2 5 Screen 1 ${empty} hint=0 cursor=1 windows=null 0 highlight=0 2164195328 2`], null],
    ['start highlight kinds', 81, [`startScreenVideoCapture 2 5 Screen 1 ${empty} hint=0 cursor=0 windows=null 0 ${presets}`], null],
    ['start filter', 81, [`startScreenVideoCapture 2 5 Screen 1 ${empty} hint=0 cursor=0 windows=3 12 7 -3 ${presets}`], null],
    ['start source id -1', 81, [`startScreenVideoCapture 1 -1 w ${empty} hint=0 cursor=0 windows=null 0 ${presets}`], null],
    ['start source id wraps', 81, [`startScreenVideoCapture 1 -2147483648 w ${empty} hint=0 cursor=0 windows=null 0 ${presets}`], null],
    // Every key after the failed one reads as 0 or empty; the presets stay.
    ['start missing region', undefined, [`startScreenVideoCapture 2 5 Screen 1 ${empty} hint=0 cursor=0 windows=null 0 ${presets}`], /Cannot convert undefined or null to object/],
    ['start missing highlight', undefined, [`startScreenVideoCapture 2 5 Screen 1 ${empty} hint=0 cursor=1 windows=1 3 ${presets}`], /Cannot convert undefined or null to object/],
    ['start missing name', undefined, [`startScreenVideoCapture 2 5  ${empty} hint=0 cursor=0 windows=null 0 ${presets}`], /A string was expected/],
    ['start number source', -1, [], null],
    ['start missing params', -1, [], null],
    ['region', 0, ['updateScreenCaptureRegion 10 20 300 200'], null],
    ['region missing height', undefined, ['updateScreenCaptureRegion 10 20 300 0'], /A number was expected/],
    ['region array', -1, [], null],
    ['highlight', 0, ['updateScreenCaptureHighlightConfig 1 4278255360 6'], null],
    ['highlight only enable', undefined, ['updateScreenCaptureHighlightConfig 1 0 0'], /A number was expected/],
    ['highlight number', -1, [], null],
    ['filter', 0, ['updateScreenCaptureFilterConfig windows=3 1 2 3'], null],
    ['filter empty', 0, ['updateScreenCaptureFilterConfig windows=null 0'], null],
    ['filter object', -1, [], null],
    ['cursor', 0, ['updateScreenCaptureMouseCursor 1'], null],
    ['cursor string', -1, [], null],
    ['stop', 0, ['stopScreenVideoCapture'], null],
  ];
  await checkFamilyCases(t, run, cases);
});

test('invalid-argument and exit lines', () => {
  const text = run.log.join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] startScreenVideoCapture\(\d+\), m_pDarEvuro is nullptr$/m);
  assert.match(text, /\[I\] \[tid: \d+\] startScreenVideoCapture\(\d+\), Param Invalid$/m);
  assert.match(text, /\[I\] \[tid: \d+\] updateScreenCaptureMouseCursor\(\d+\), Param Invalid$/m);
  assert.match(text, /-startScreenVideoCapture\(\d+\), ret: 81$/m);
  assert.match(text, /-stopScreenVideoCapture\(\d+\), ret: 0$/m);
});
