'use strict';
// The echo test and device test initialisation methods: what reaches the
// engine stand-in and its audio device manager, results and log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits, checkFamilyCases } = require('./helpers');

const run = runFamily('echo');

testFamilyExits(run);

test('results, engine calls and pending errors', async (t) => {
  const echo = (rest) => `startEchoTest view=null audio=1 video=0 ${rest}`;
  const cases = [
    // [case, result (undefined when an error is thrown), engine calls, error]
    ['no engine', -1, [], null],
    ['init playback no engine', -1, [], null],
    ['start', 21, [echo('interval=200 uid=echo-user room=echo-room token=echo-token-secret delay=2000')], null],
    ['start asking for video', 21, [echo('interval=200 uid=echo-user room=echo-room token=echo-token-secret delay=1500')], null],
    ['start function config', 21, [echo('interval=200 uid=echo-user room=echo-room token=echo-token-secret delay=10')], null],
    ['start string delay', -1, [], null],
    ['start missing delay', -1, [], null],
    ['start string config', -1, [], null],
    ['start missing key', undefined, [echo('interval=300 uid= room= token= delay=1000')], /A string was expected/],
    // The engine's -1 (no test running) comes back unchanged.
    ['stop', -1, ['stopEchoTest'], null],
    ['init playback', 31, ['initAudioPlaybackDeviceForTest null-sink-1'], null],
    ['init playback number', -1, [], null],
    ['init capture', 32, ['initAudioCaptureDeviceForTest pipe-source'], null],
    ['init capture number', -1, [], null],
  ];
  await checkFamilyCases(t, run, cases);
});

test('log lines; no token reaches the log', () => {
  const text = run.log.join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] startEchoTest\(\d+\), m_pDarEvuro is nullptr$/m);
  assert.match(text, /\[I\] \[tid: \d+\] initAudioPlaybackDeviceForTest\(\d+\), m_pDarEvuro is nullptr$/m);
  assert.match(text, /\[I\] \[tid: \d+\] startEchoTest\(\d+\), play_delay_time: 2000$/m);
  assert.match(text, /\[I\] \[tid: \d+\] startEchoTest\(\d+\), play_delay_time: 1500$/m);
  // A refused delay writes no delay line: three refusals, three texts.
  assert.strictEqual(text.match(/startEchoTest\(\d+\), Param Invalid$/mg).length, 3);
  assert.strictEqual(text.match(/play_delay_time/g).length, 4);
  assert.match(text, /\[I\] \[tid: \d+\] initAudioPlaybackDeviceForTest\(\d+\), Param Invalid$/m);
  assert.match(text, /\[I\] \[tid: \d+\] initAudioCaptureDeviceForTest\(\d+\), Param Invalid$/m);
  assert.match(text, /-stopEchoTest\(\d+\), ret: -1$/m);
  assert.doesNotMatch(text, /secret/);
});

test('without an audio device manager the initialisations are refused first', () => {
  const bare = runFamily('echo_no_devices', { VEXO_ENGINE_DOUBLE_NO_AUDIO_DEVICES: '1' });
  assert.strictEqual(bare.r.status, 0, bare.r.stderr);
  for (const name of ['init playback', 'init capture number']) {
    assert.deepStrictEqual(bare.results[name], { value: -1, error: null });
    assert.deepStrictEqual(bare.calls[name], []);
  }
  const text = bare.log.join('\n');
  assert.match(text, /\[W\] \[tid: \d+\] initAudioPlaybackDeviceForTest\(\d+\), audioDeviceManager is nullptr$/m);
  assert.match(text, /\[W\] \[tid: \d+\] initAudioCaptureDeviceForTest\(\d+\), audioDeviceManager is nullptr$/m);
  assert.doesNotMatch(text, /Param Invalid/);
});
