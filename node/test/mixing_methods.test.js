'use strict';
// The audio mixing methods: what reaches the engine stand-in's mixing
// manager, results, pending errors and log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits, checkFamilyCases } = require('./helpers');

const run = runFamily('mixing');

testFamilyExits(run);

test('results, manager calls and pending errors', async (t) => {
  const cases = [
    // [case, result (undefined when an error is thrown), manager calls, error]
    ['no engine', -1, [], null],
    ['getter no engine', -1, [], null],
    ['start', 0, [`startAudioMixing 1 /tmp/a.wav 2 3 1500 ${2 ** 33}`], null],
    ['start missing config', -1, [], null],
    ['start number path', -1, [], null],
    ['start missing interval', undefined, ['startAudioMixing 2 b.wav 1 1 0 0'], /A number was expected/],
    ['stop', 0, ['stopAudioMixing 1'], null],
    ['stop string', -1, [], null],
    ['pause', 0, ['pauseAudioMixing 1'], null],
    ['resume', 0, ['resumeAudioMixing 1'], null],
    ['preload', 0, ['preloadAudioMixing 3 c.wav'], null],
    ['preload missing path', -1, [], null],
    ['unload', 0, ['unloadAudioMixing 3'], null],
    ['volume', 0, ['setAudioMixingVolume 1 80 1'], null],
    ['volume missing type', -1, [], null],
    ['duration', 4000, ['getAudioMixingDuration 4'], null],
    ['duration unused id', -1, ['getAudioMixingDuration 0'], null],
    ['position getter', 40, ['getAudioMixingCurrentPosition 4'], null],
    ['position', 0, ['setAudioMixingPosition 1 2500'], null],
    ['dual mono 1', 0, ['setAudioMixingDualMonoMode 1 0'], null],
    ['dual mono 2', 0, ['setAudioMixingDualMonoMode 1 1'], null],
    ['dual mono 3', 0, ['setAudioMixingDualMonoMode 1 2'], null],
    ['dual mono 4', 0, ['setAudioMixingDualMonoMode 1 3'], null],
    ['dual mono 5', 0, ['setAudioMixingDualMonoMode 1 0'], null],
    ['pitch', 0, ['setAudioMixingPitch 1 1'], null],
    ['speed', 0, ['setAudioMixingPlaybackSpeed 1 300'], null],
    ['loudness', 0, ['setAudioMixingLoudness 1 0.5'], null],
    // 0.1 as a 32-bit float.
    ['loudness narrowed', 0, ['setAudioMixingLoudness 1 0.100000001'], null],
    ['interval', 0, ['setAudioMixingProgressInterval 1 250'], null],
    ['tracks', 2, ['getAudioTrackCount 1'], null],
    ['select track', 0, ['selectAudioTrack 1 1'], null],
    ['select track boolean', -1, [], null],
  ];
  await checkFamilyCases(t, run, cases);
});

test('invalid arguments and exit lines with the mixing id', async (t) => {
  const text = run.log.join('\n');
  const lines = [
    /\[I\] \[tid: \d+\] startAudioMixing\(\d+\), m_pDarEvuro is nullptr$/m,
    /\[W\] \[tid: \d+\] startAudioMixing\(\d+\), Params Invalid$/m,
    /\[W\] \[tid: \d+\] selectAudioTrack\(\d+\), Params Invalid$/m,
    /-startAudioMixing\(\d+\), ret: 0$/m,
    /-stopAudioMixing\(\d+\), ret: 0 id =1$/m,
    // The id of a refused call was not read.
    /-stopAudioMixing\(\d+\), ret: -1 id =-1$/m,
    /-pauseAudioMixing\(\d+\), ret: 0 id = 1$/m,
    /-getAudioMixingDuration\(\d+\), ret: 4000 ,id = 4$/m,
    /-getAudioMixingCurrentPosition\(\d+\), ret: 40 ,id = 4$/m,
    /-setAudioMixingVolume\(\d+\), ret: 0$/m,
    /-getAudioTrackCount\(\d+\), ret: 2 id = 1$/m,
  ];
  for (const line of lines) await t.test(String(line), () => assert.match(text, line));
});

test('without a mixing manager: the kinds first for start, the manager first for the others', () => {
  const bare = runFamily('mixing_no_manager', { VEXO_ENGINE_DOUBLE_NO_MIXING: '1' });
  assert.strictEqual(bare.r.status, 0, bare.r.stderr);
  for (const name of ['start', 'start missing config', 'unload string']) {
    assert.deepStrictEqual(bare.results[name], { value: -1, error: null });
    assert.deepStrictEqual(bare.calls[name], []);
  }
  const text = bare.log.join('\n');
  assert.match(text, /\+startAudioMixing\(\d+\)\n.*\[I\] .*startAudioMixing\(\d+\), pManager is nullptr\n.*-startAudioMixing\(\d+\), ret: -1\n.*\+startAudioMixing\(\d+\)\n.*\[W\] .*startAudioMixing\(\d+\), Params Invalid$/m);
  assert.match(text, /\+unloadAudioMixing\(\d+\)\n.*\[I\] .*unloadAudioMixing\(\d+\), pManager is nullptr$/m);
  assert.doesNotMatch(text, /unloadAudioMixing\(\d+\), Params Invalid/);
});
