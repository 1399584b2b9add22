'use strict';
// The video object's media state, first-frame, send and play state, SEI and
// audio-level events: each handler, called on a fake engine thread, reaches
// the video object's callback as {Type, Object} with its keys in order.
const test = require('node:test');
const assert = require('node:assert');
const { tempDir, logFiles, readLines, runChild, deliverEvents, assertSameEvent } = require('./helpers');

const deliver = (calls) => deliverEvents('media', calls);

const key = { room_id: 'r1', user_id: 'peer', stream_index: 1 };
const info = { width: 640, height: -360, rotation: 90 };
const zeros = new Array(257).fill(0);
const level = (linear, nonlinear, vad = 0, spectrum = zeros) => ({ linear_volume: linear, nonlinear_volume: nonlinear, vad, spectrum });
// A spectrum whose values are not exact in 32 bits: each reaches JavaScript
// as its float, widened; past 257 values the record has no place.
const bands = Array.from({ length: 257 }, (_, j) => j / 10);
const bandsAsFloats = bands.map((v) => Math.fround(v));

const CASES = [
  [['onLocalAudioStateChanged', 1, 0], { Type: 'onLocalAudioStateChanged', Object: { state: 1, error: 0 } }],
  [['onUserStartAudioCapture', 'r1', null], { Type: 'onUserStartAudioCapture', Object: { user_id: '', room_id: 'r1' } }],
  [['onUserStopAudioCapture', 'r1', 'u'], { Type: 'onUserStopAudioCapture', Object: { user_id: 'u', room_id: 'r1' } }],
  [['onUserStartVideoCapture', null, 'u'], { Type: 'onUserStartVideoCapture', Object: { user_id: 'u', room_id: '' } }],
  [['onUserStopVideoCapture', 'r1', 'u'], { Type: 'onUserStopVideoCapture', Object: { user_id: 'u', room_id: 'r1' } }],
  [['onLocalVideoSizeChanged', 0, info], { Type: 'onLocalVideoSizeChanged', Object: { index: 0, info } }],
  [['onRemoteVideoSizeChanged', { room_id: null, user_id: null, stream_index: 0 }, info],
    { Type: 'onRemoteVideoSizeChanged', Object: { key: { user_id: '', room_id: '', stream_index: 0 }, info } }],
  [['onFirstLocalVideoFrameCaptured', 1, info], { Type: 'onFirstLocalVideoFrameCaptured', Object: { index: 1, info } }],
  // The first remote audio frame holds the key's fields directly; the state
  // events nest them under "key", room id first.
  [['onFirstRemoteAudioFrame', key], { Type: 'onFirstRemoteAudioFrame', Object: { room_id: 'r1', stream_index: 1, user_id: 'peer' } }],
  [['onRemoteAudioStateChanged', key, 2, 3],
    { Type: 'onRemoteAudioStateChanged', Object: { key: { room_id: 'r1', stream_index: 1, user_id: 'peer' }, state: 2, reason: 3 } }],
  [['onLocalVideoStateChanged', 1, 3, 4], { Type: 'onLocalVideoStateChanged', Object: { streamIndex: 1, state: 3, error: 4 } }],
  [['onRemoteVideoStateChanged', key, 1, 5],
    { Type: 'onRemoteVideoStateChanged', Object: { key: { room_id: 'r1', stream_index: 1, user_id: 'peer' }, state: 1, reason: 5 } }],
  [['onFirstRemoteVideoFrameRendered', key, info],
    { Type: 'onFirstRemoteVideoFrameRendered', Object: { key: { user_id: 'peer', room_id: 'r1', stream_index: 1 }, info } }],
  [['onFirstRemoteVideoFrameDecoded', key, info],
    { Type: 'onFirstRemoteVideoFrameDecoded', Object: { key: { user_id: 'peer', room_id: 'r1', stream_index: 1 }, info } }],
  [['onFirstLocalAudioFrame', 0], { Type: 'onFirstLocalAudioFrame', Object: { index: 0 } }],
  // SEI messages arrive whole, zero octets included; no octet for 0 or a
  // negative length.
  [['onSEIMessageReceived', key, [0x68, 0, 0x69], 3],
    { Type: 'onSEIMessageReceived', Object: { stream_key: { room_id: 'r1', stream_index: 1, user_id: 'peer' }, message: 'h\u0000i' } }],
  [['onSEIMessageReceived', { room_id: null, user_id: null, stream_index: 0 }, [], 0],
    { Type: 'onSEIMessageReceived', Object: { stream_key: { room_id: '', stream_index: 0, user_id: '' }, message: '' } }],
  [['onSEIMessageReceived', key, [1, 2], -2],
    { Type: 'onSEIMessageReceived', Object: { stream_key: { room_id: 'r1', stream_index: 1, user_id: 'peer' }, message: '' } }],
  [['onRemoteAudioPropertiesReport', [
    { stream_key: key, audio_properties_info: { linear_volume: 10, nonlinear_volume: 20, vad: 1, spectrum: bands } },
    { stream_key: { room_id: null, user_id: null, stream_index: 0 }, audio_properties_info: { linear_volume: 1, nonlinear_volume: 2 } }], 2, 99],
  { Type: 'onRemoteAudioPropertiesReport', Object: { audio_properties_infos: [
    { stream_key: { room_id: 'r1', user_id: 'peer', stream_index: 1 }, audio_properties_info: level(10, 20, 1, bandsAsFloats) },
    { stream_key: { room_id: '', user_id: '', stream_index: 0 }, audio_properties_info: level(1, 2) }],
  audio_properties_info_number: 2, total_remote_volume: 99 } }],
  [['onRemoteAudioPropertiesReport', [{ stream_key: key, audio_properties_info: {} }], -1, 0],
    { Type: 'onRemoteAudioPropertiesReport', Object: { audio_properties_infos: [], audio_properties_info_number: -1, total_remote_volume: 0 } }],
  [['onLocalAudioPropertiesReport', [{ stream_index: 1, audio_properties_info: { linear_volume: 5, nonlinear_volume: 6, vad: -1,
    spectrum: [...bands, 99] } }], 1],
    { Type: 'onLocalAudioPropertiesReport', Object: { audio_properties_infos: [{ stream_index: 1,
      audio_properties_info: level(5, 6, -1, bandsAsFloats) }],
      audio_properties_info_number: 1 } }],
  [['onLocalAudioPropertiesReport', [], 0],
    { Type: 'onLocalAudioPropertiesReport', Object: { audio_properties_infos: [], audio_properties_info_number: 0 } }],
  [['onActiveSpeaker', 'r1', 'peer'], { Type: 'onActiveSpeaker', Object: { uid: 'peer', room_id: 'r1' } }],
  ...['onAudioFrameSendStateChanged', 'onVideoFrameSendStateChanged', 'onScreenVideoFrameSendStateChanged',
    'onAudioFramePlayStateChanged', 'onVideoFramePlayStateChanged', 'onScreenVideoFramePlayStateChanged']
    .map((name, i) => [[name, 'r1', { user_id: 'peer', meta_data: i === 3 ? null : 'm' }, i % 2],
      { Type: name, Object: { user: { user_id: 'peer', meta_data: i === 3 ? '' : 'm' }, state: i % 2, room_id: 'r1' } }]),
];

test('media, SEI and audio-level events: keys, order and conversions', async (t) => {
  const { results, log } = deliver(CASES.map(([call]) => call));
  assert.strictEqual(results.events.length, CASES.length);
  for (let i = 0; i < CASES.length; ++i) {
    await t.test(`${i} ${CASES[i][1].Type}`, () => assertSameEvent(results.events[i], CASES[i][1]));
  }
  await t.test('log lines', () => {
    const text = log.join('\n');
    assert.match(text, /VexoDAREvuro::onUserStartAudioCapture user_id=$/m);
    assert.match(text, /VexoDAREvuro::onFirstRemoteAudioFrame StreamIndex=1 roomId = r1, uid = peer$/m);
    assert.match(text, /VexoDAREvuro::onAudioFramePlayStateChanged userId=peer meta_data = , state = 1$/m);
    assert.match(text, /-onFirstRemoteVideoFrameDecoded\(\d+\) status: 0$/m);
    assert.match(text, /-onRemoteVideoSizeChanged\(\d+\), status: 0$/m);
    assert.match(text, /-onActiveSpeaker\(\d+\)$/m);
    assert.match(text, /\[onFirstRemoteAudioFrame\], \+callback$/m);
    assert.match(text, /onLocalAudioStateChanged, \+callback$/m);
    assert.match(text, /\[onLocalAudioStateChanged\], -callback$/m);
    // The SEI exit line shows the message up to its first zero octet.
    assert.match(text, /\[D\] .*\[onSEIMessageReceived\], onCustomMessage, -callback msg: h$/m);
  });
});

test('media events raised while the engine is destroyed arrive after their warning', () => {
  const dir = tempDir('media-destroying');
  const r = runChild('room.js', ['destroyingMedia', dir], {
    engineDouble: true, env: { VEXO_ENGINE_DOUBLE_DESTROY_MEDIA: '1' },
  });
  assert.strictEqual(r.signal, null, 'the child had to be killed');
  assert.strictEqual(r.status, 0, r.stderr);
  const results = Object.fromEntries(r.stdout.split('\n').filter((l) => l.startsWith('['))
    .map((l) => JSON.parse(l)));
  assert.strictEqual(results.engine, 0);
  assert.deepStrictEqual(results.events, [
    { Type: 'onActiveSpeaker', Object: { uid: 'peer', room_id: 'r1' } },
    { Type: 'onFirstLocalAudioFrame', Object: { index: 1 } },
  ]);
  const text = logFiles(dir).map((f) => readLines(f)).flat().join('\n');
  assert.match(text, /\[W\] \[tid: \d+\] onActiveSpeaker\(\d+\), callback while destroying eninge\n.*-onActiveSpeaker\(\d+\)$/m);
  assert.match(text, /VexoDAREvuro::onFirstLocalAudioFrame StreamIndex=1\n.*\[W\] \[tid: \d+\] onFirstLocalAudioFrame\(\d+\), callback while destroying eninge$/m);
});
