'use strict';
// The audio capture, playback, voice and screen audio methods: what each
// JavaScript call hands to the engine stand-in, its result and its log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits } = require('./helpers');

const run = runFamily('audio');

testFamilyExits(run, { create: true });

test('results and engine calls', async (t) => {
  const long = 'd'.repeat(511);
  const cases = [
    // [case, result, engine calls]
    ['no engine', -1, []],
    ['no engine without arguments', -1, []],
    ['playback volume', 0, ['setPlaybackVolume 99']],
    ['playback volume beyond 32 bits', 0, ['setPlaybackVolume 5']],
    ['playback volume NaN', 0, ['setPlaybackVolume 0']],
    ['playback volume string', -1, []],
    ['mute 2', 0, ['muteAudioPlayback 1']],
    ['mute 0', 0, ['muteAudioPlayback 0']],
    ['mute true', -1, []],
    ['capture volume', 0, ['setCaptureVolume 1 80']],
    ['capture volume missing', -1, []],
    ['start capture', 0, ['startAudioCapture']],
    ['stop capture', 0, ['stopAudioCapture']],
    ['profile', 0, ['setAudioProfile 3']],
    ['profile missing', -1, []],
    ['voice changer', 0, ['setVoiceChangerType 2']],
    ['voice changer string', -1, []],
    ['reverb', 0, ['setVoiceReverbType -1']],
    ['reverb boolean', -1, []],
    ['remote volume', 0, ['setRemoteAudioPlaybackVolume room user 150']],
    ['remote volume string', -1, []],
    ['remote volume missing', -1, []],
    ['balance', 0, ['enableVocalInstrumentBalance 1']],
    ['balance number', -1, []],
    ['screen audio index', 0, ['setScreenAudioStreamIndex 1']],
    ['screen audio index string', -1, []],
    ['screen audio', 0, ['startScreenAudioCapture']],
    ['screen audio empty device', 0, ['startScreenAudioCapture device= length=0']],
    ['screen audio device', 0, ['startScreenAudioCapture device=BlackHole 2ch length=13']],
    // The engine's device text holds 512 octets with its terminator.
    ['screen audio long device', 0, [`startScreenAudioCapture device=${long} length=511`]],
    ['screen audio device number', -1, []],
    ['stop screen audio', 0, ['stopScreenAudioCapture']],
    ['properties report', 0, ['enableAudioPropertiesReport 1000 0 0']],
    ['properties report spectrum vad', 0, ['enableAudioPropertiesReport 300 1 1']],
    ['properties report number flag', -1, []],
    ['properties report interval only', -1, []],
    ['pitch', 0, ['setLocalVoicePitch 2']],
    ['pitch negative', 0, ['setLocalVoicePitch -12']],
    ['pitch string', -1, []],
  ];
  for (const [name, result, calls] of cases) {
    await t.test(name, () => {
      assert.deepStrictEqual(run.results[name], { value: result, error: null });
      assert.deepStrictEqual(run.calls[name], calls);
    });
  }
});

test('invalid arguments write each method\'s own text and level', async (t) => {
  const text = run.log.join('\n');
  const lines = [
    /\[I\] \[tid: \d+\] setPlaybackVolume\(\d+\), m_pDarEvuro is nullptr$/m,
    /\[I\] \[tid: \d+\] startAudioCapture\(\d+\), m_pDarEvuro is nullptr$/m,
    /\[I\] \[tid: \d+\] setPlaybackVolume\(\d+\), Param Invalid$/m,
    /\[I\] \[tid: \d+\] muteAudioPlayback\(\d+\) param is not valid$/m,
    /\[I\] \[tid: \d+\] setCaptureVolume\(\d+\), Param Invalid$/m,
    /\[I\] \[tid: \d+\] setAudioProfile\(\d+\), Param Invalid$/m,
    /\[I\] \[tid: \d+\] setVoiceChangerType\(\d+\), Param Invalid$/m,
    /\[I\] \[tid: \d+\] setVoiceReverbType\(\d+\), Param Invalid$/m,
    /\[E\] \[tid: \d+\] Param Invalid: setRemoteAudioPlaybackVolume\(\d+\)$/m,
    /\[E\] \[tid: \d+\] Param Invalid: enableVocalInstrumentBalance\(\d+\)$/m,
    /\[I\] \[tid: \d+\] setScreenAudioStreamIndex\(\d+\) param is not valid$/m,
    /\[I\] \[tid: \d+\] startMacScreenAudioCapture\(\d+\) param is not valid$/m,
    /\[E\] \[tid: \d+\] Param Invalid: enableAudioPropertiesReport\(\d+\)$/m,
    /\[E\] \[tid: \d+\] Param Invalid: setLocalVoicePitch\(\d+\)$/m,
  ];
  for (const line of lines) await t.test(String(line), () => assert.match(text, line));
});

test('the further lines show the values the engine receives', () => {
  const text = run.log.join('\n');
  assert.match(text, /muteAudioPlayback\(\d+\), mute: 2$/m);
  assert.match(text, /\+setVoiceChangerType\(\d+\) voiceChanger: 2$/m);
  assert.match(text, /\+setVoiceReverbType\(\d+\) voiceReverb: -1$/m);
  assert.match(text, /-setScreenAudioStreamIndex\(\d+\), stream_index: 1 $/m);
  // This method's exit line ends with a space.
  assert.match(text, /-setScreenAudioStreamIndex\(\d+\), ret: 0 $/m);
  assert.match(text, /-setScreenAudioStreamIndex\(\d+\), ret: -1 $/m);
  assert.match(text, /\+startMacScreenAudioCapture\(\d+\) deviceId= BlackHole 2ch$/m);
  assert.match(text, /\+setRemoteAudioPlaybackVolume\(\d+\)\n.*-setRemoteAudioPlaybackVolume\(\d+\), ret: 0$/m);
});

test('without an audio device manager the vocal balance is refused', () => {
  const bare = runFamily('audio_no_devices', { VEXO_ENGINE_DOUBLE_NO_AUDIO_DEVICES: '1' });
  assert.strictEqual(bare.r.status, 0, bare.r.stderr);
  for (const name of ['balance', 'balance number', 'properties report']) {
    assert.deepStrictEqual(bare.results[name], { value: -1, error: null });
    assert.deepStrictEqual(bare.calls[name], []);
  }
  const text = bare.log.join('\n');
  assert.strictEqual(text.match(/\[I\] \[tid: \d+\] enableVocalInstrumentBalance\(\d+\), audioDeviceManager is nullptr$/mg).length, 2);
  assert.match(text, /\[I\] \[tid: \d+\] enableAudioPropertiesReport\(\d+\), audioDeviceManager is nullptr$/m);
});
