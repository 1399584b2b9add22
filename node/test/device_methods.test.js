'use strict';
// The device methods: what reaches the engine stand-in's device managers and
// device lists, results of every kind, and the log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits, checkFamilyCases } = require('./helpers');

const run = runFamily('devices');

testFamilyExits(run);

test('results and manager calls', async (t) => {
  const cases = [
    // [case, result, manager calls, error]
    ['no engine', -1, [], null],
    ['getter no engine', '', [], null],
    ['enumeration no engine', [], [], null],
    ['mute getter no engine', false, [], null],
    ['follow playback', 0, ['followSystemPlaybackDevice 1'], null],
    ['follow capture number', -1, [], null],
    ['follow capture', 0, ['followSystemCaptureDevice 0'], null],
    ['set playback', 51, ['setAudioPlaybackDevice sink-b'], null],
    ['set playback number', -1, [], null],
    ['set capture', 52, ['setAudioCaptureDevice pipe-source'], null],
    ['set camera', 0, ['setVideoCaptureDevice /dev/video9'], null],
    ['set camera empty', -1, ['setVideoCaptureDevice '], null],
    ['set camera missing', -1, [], null],
    ['get playback', 'sink-a', ['getAudioPlaybackDevice'], null],
    ['get capture', 'm'.repeat(511), ['getAudioCaptureDevice'], null],
    ['get camera', '/dev/video9', ['getVideoCaptureDevice'], null],
    // "device_name" before "device_id"; the 600-octet name is cut at 511.
    ['list playback', [{ device_name: 'Null Sink A', device_id: 'sink-a' },
      { device_name: 'n'.repeat(511), device_id: 'sink-b' }],
    ['enumerateAudioPlaybackDevices', 'release playback'], null],
    ['list capture', [], ['enumerateAudioCaptureDevices', 'release capture'], null],
    ['list cameras', [{ device_name: 'Test Camera', device_id: '/dev/video9' }],
      ['enumerateVideoCaptureDevices', 'release cameras'], null],
    ['playback volume', 53, ['setAudioPlaybackDeviceVolume 2'], null],
    ['playback volume -1', 53, ['setAudioPlaybackDeviceVolume 4294967295'], null],
    ['playback volume string', -1, [], null],
    ['capture volume', 54, ['setAudioCaptureDeviceVolume 80'], null],
    ['get playback volume', 37, ['getAudioPlaybackDeviceVolume'], null],
    ['get capture volume', 0, ['getAudioCaptureDeviceVolume'], null],
    ['playback mute', 55, ['setAudioPlaybackDeviceMute 1'], null],
    ['playback mute string', -1, [], null],
    ['capture mute', 56, ['setAudioCaptureDeviceMute 0'], null],
    ['get playback mute', true, ['getAudioPlaybackDeviceMute'], null],
    ['get capture mute', false, ['getAudioCaptureDeviceMute'], null],
    ['test', 57, ['startAudioPlaybackDeviceTest /tmp/t.wav 200'], null],
    ['test without interval', undefined, ['startAudioPlaybackDeviceTest /tmp/t.wav 0'], /A number was expected/],
    ['test number path', -1, [], null],
    ['stop test', -1, ['stopAudioPlaybackDeviceTest'], null],
  ];
  await checkFamilyCases(t, run, cases, {
    sameValue: (actual, expected) => assert.strictEqual(JSON.stringify(actual), JSON.stringify(expected)),
  });
});

test('invalid-argument texts and the getters\' exit lines', async (t) => {
  const text = run.log.join('\n');
  const lines = [
    /\[I\] \[tid: \d+\] setAudioPlaybackDevice\(\d+\), m_pDarEvuro is nullptr$/m,
    /\[W\] \[tid: \d+\] followSystemCaptureDevice\(\d+\), param is not valid$/m,
    /\[W\] \[tid: \d+\] setAudioPlaybackDevice\(\d+\), param is not valid$/m,
    /\[W\] \[tid: \d+\] setAudioPlaybackDeviceVolume\(\d+\), param is not valid$/m,
    /\[E\] \[tid: \d+\] Param Invalid: setAudioPlaybackDeviceMute\(\d+\)$/m,
    /\[E\] \[tid: \d+\] Param Invalid: startAudioPlaybackDeviceTest\(\d+\)$/m,
    /-getAudioPlaybackDeviceVolume\(\d+\), volume: 37, ret: 0$/m,
    /-getAudioCaptureDeviceVolume\(\d+\), volume: 0, ret: -1$/m,
    /enumerateAudioPlaybackDevices\(\d+\), device name: Null Sink A, device id: sink-a$/m,
    /enumerateVideoCaptureDevices\(\d+\), device name: Test Camera, device id: \/dev\/video9$/m,
  ];
  for (const line of lines) await t.test(String(line), () => assert.match(text, line));
  // The capture enumeration lists no devices in the log.
  assert.doesNotMatch(text, /enumerateAudioCaptureDevices\(\d+\), device name/);
});

test('without device managers: -1, empty values and each manager\'s text', () => {
  const bare = runFamily('devices_none', { VEXO_ENGINE_DOUBLE_NO_AUDIO_DEVICES: '1' });
  assert.strictEqual(bare.r.status, 0, bare.r.stderr);
  const expected = { 'set playback': -1, 'set camera': -1, 'capture volume string': -1,
    'get camera': '', 'get volume': 0, 'list cameras': [] };
  for (const [name, value] of Object.entries(expected)) {
    assert.strictEqual(JSON.stringify(bare.results[name]), JSON.stringify({ value, error: null }), name);
    assert.deepStrictEqual(bare.calls[name], [], name);
  }
  const text = bare.log.join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] setAudioPlaybackDevice\(\d+\), audioDeviceManager is nullptr$/m);
  assert.match(text, /\[W\] \[tid: \d+\] setVideoCaptureDevice\(\d+\), videoDeviceManager is nullptr$/m);
  // The capture volume is refused for its argument before the manager is asked.
  assert.match(text, /\[W\] \[tid: \d+\] setAudioCaptureDeviceVolume\(\d+\), param is not valid$/m);
  assert.doesNotMatch(text, /setAudioCaptureDeviceVolume\(\d+\), audioDeviceManager is nullptr/);
  assert.doesNotMatch(text, /setAudioPlaybackDevice\(\d+\), param is not valid/);
});

test('without a camera the list is empty and the collection is released', () => {
  const bare = runFamily('devices_no_camera', { VEXO_ENGINE_DOUBLE_NO_CAMERA: '1' });
  assert.strictEqual(bare.r.status, 0, bare.r.stderr);
  assert.deepStrictEqual(bare.results['list cameras'], { value: [], error: null });
  assert.deepStrictEqual(bare.calls['list cameras'], ['enumerateVideoCaptureDevices', 'release cameras']);
});
