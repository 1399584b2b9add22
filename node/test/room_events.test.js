'use strict';
// The room event bridge: each room handler operation, called on a fake
// engine thread, reaches the room's callback as {Type, Object} with its keys
// in their order and its values converted.
const test = require('node:test');
const assert = require('node:assert');
const { deliverEvents, assertSameEvent } = require('./helpers');

const deliver = (calls) => deliverEvents('events', calls);

const stats = {
  txLostrate: 0.1, rxLostrate: 0.5, rtt: -1, duration: 7, tx_bytes: 3000000000, rx_bytes: 4294967295,
  tx_kbitrate: 65535, rx_kbitrate: 2, rx_audio_kbitrate: 3, tx_audio_kbitrate: 4,
  rx_video_kbitrate: 5, tx_video_kbitrate: 6, rx_screen_kbitrate: 7, tx_screen_kbitrate: 8,
  user_count: 3, cpu_app_usage: 0.25, cpu_total_usage: 0.75, tx_jitter: -2, rx_jitter: 9,
  tx_cellular_kbitrate: 10, rx_cellular_kbitrate: 11,
};
// What JavaScript receives: the 32-bit floats widened exactly.
const statsObject = { ...stats, txLostrate: 0.10000000149011612 };

const CASES = [
  // [handler call, expected event]
  [['onRoomStateChanged', 'r1', 'me', -1001, '{"a":1}'],
    { Type: 'onRoomStateChanged', Object: { room_id: 'r1', uid: 'me', state: -1001, extra_info: '{"a":1}' } }],
  [['onStreamStateChanged', null, null, 0, null],
    { Type: 'onStreamStateChanged', Object: { room_id: '', uid: '', state: 0, extra_info: '' } }],
  [['onTokenWillExpire'], { Type: 'onTokenWillExpire', Object: {} }],
  // Default-bodied operations deliver nothing.
  [['onRoomWarning', -2001], null],
  [['onRoomError', -1001], null],
  [['onUserJoined', { uid: 'peer', extra_info: 'x' }, -5],
    { Type: 'onUserJoined', Object: { user_info: { uid: 'peer', extra_info: 'x' }, elapsed: -5 } }],
  [['onUserLeave', 'peer', 1], { Type: 'onUserLeave', Object: { uid: 'peer', reason: 1 } }],
  [['onUserPublishStream', 'peer', 3], { Type: 'onUserPublishStream', Object: { uid: 'peer', type: 3 } }],
  [['onUserUnpublishStream', 'peer', 2, 1], { Type: 'onUserUnpublishStream', Object: { uid: 'peer', type: 2, reason: 1 } }],
  [['onUserPublishScreen', 'peer', 1], { Type: 'onUserPublishScreen', Object: { uid: 'peer', type: 1 } }],
  [['onUserUnpublishScreen', 'peer', 1, 0], { Type: 'onUserUnpublishScreen', Object: { uid: 'peer', type: 1, reason: 0 } }],
  [['onStreamSubscribed', 0, 'peer', { is_screen: false, sub_video: false, sub_audio: false, video_index: 2, priority: 1, svc_layer: 3,
    framerate: 15, sub_width: 640, sub_height: 360, sub_video_index: -1 }],
    { Type: 'onStreamSubscribed', Object: { state_code: 0, user_id: 'peer', info: {
      is_screen: false, sub_video: false, sub_audio: false, 'video_index\u00a0': 2, priority: 1, svc_layer: 3,
      framerate: 15, sub_width: 640, sub_height: 360, sub_video_index: -1 } } }],
  [['onVideoStreamBanned', 'peer', true], { Type: 'onVideoStreamBanned', Object: { uid: 'peer', banned: true } }],
  [['onAVSyncStateChange', 2], { Type: 'onAVSyncStateChange', Object: { state: 2 } }],
  [['onAudioStreamBanned', null, false], { Type: 'onAudioStreamBanned', Object: { uid: '', banned: false } }],
  // Messages: binary ones arrive whole (zero octets included) as strings.
  [['onRoomMessageReceived', 'peer', 'hi'], { Type: 'onRoomMessageReceived', Object: { message: 'hi', uid: 'peer' } }],
  [['onUserMessageReceived', 'peer', null], { Type: 'onUserMessageReceived', Object: { uid: 'peer', message: '' } }],
  [['onRoomBinaryMessageReceived', 'peer', 3, [0x61, 0, 0x62]],
    { Type: 'onRoomBinaryMessageReceived', Object: { message: 'a\u0000b', uid: 'peer' } }],
  [['onUserBinaryMessageReceived', 'peer', 2, [0x61, 0, 0x62]],
    { Type: 'onUserBinaryMessageReceived', Object: { message: 'a\u0000', uid: 'peer' } }],
  [['onUserBinaryMessageReceived', 'peer', 0, []], { Type: 'onUserBinaryMessageReceived', Object: { message: '', uid: 'peer' } }],
  [['onRoomBinaryMessageReceived', 'peer', -4, [1, 2]], { Type: 'onRoomBinaryMessageReceived', Object: { message: '', uid: 'peer' } }],
  [['onUserMessageSendResult', 2n ** 53n + 1n, 0], { Type: 'onUserMessageSendResult', Object: { msgid: 2 ** 53, error: 0 } }],
  [['onRoomMessageSendResult', -1, 100], { Type: 'onRoomMessageSendResult', Object: { msgid: -1, error: 100 } }],
  // Forwarding and range audio: counts 0, -1 and 3; null texts.
  [['onForwardStreamStateChanged', [], 0], { Type: 'onForwardStreamStateChanged', Object: { infos: [], info_count: 0 } }],
  [['onForwardStreamStateChanged', [{ room_id: 'a', state: 1, error: 0 }], -1],
    { Type: 'onForwardStreamStateChanged', Object: { infos: [], info_count: -1 } }],
  [['onForwardStreamStateChanged', [{ room_id: 'a', state: 1, error: 0 }, { room_id: null, state: 2, error: 1 }, { room_id: 'c', state: 3, error: 2 }], 3],
    { Type: 'onForwardStreamStateChanged', Object: { infos: [
      { state: 1, error: 0, room_id: 'a' }, { state: 2, error: 1, room_id: '' }, { state: 3, error: 2, room_id: 'c' }], info_count: 3 } }],
  [['onForwardStreamEvent', [{ room_id: 'a', event: 0 }, { room_id: null, event: 4 }, { room_id: 'c', event: 2 }], 3],
    { Type: 'onForwardStreamEvent', Object: { infos: [
      { room_id: 'a', event: 0 }, { room_id: '', event: 4 }, { room_id: 'c', event: 2 }], info_count: 3 } }],
  [['onForwardStreamEvent', [], -1], { Type: 'onForwardStreamEvent', Object: { infos: [], info_count: -1 } }],
  [['onRangeAudioInfo', [{ uid: 'a', factor: 10 }, { uid: null, factor: 0 }, { uid: 'c', factor: -1 }], 3],
    { Type: 'onRangeAudioInfo', Object: { range_audio_info: [
      { factor: 10, user_id: 'a' }, { factor: 0, user_id: '' }, { factor: -1, user_id: 'c' }], len: 3 } }],
  [['onRangeAudioInfo', [], 0], { Type: 'onRangeAudioInfo', Object: { range_audio_info: [], len: 0 } }],
  [['onRangeAudioInfo', [{ uid: 'a', factor: 10 }], -1], { Type: 'onRangeAudioInfo', Object: { range_audio_info: [], len: -1 } }],
  // Statistics: unsigned values stay positive, floats widen exactly,
  // 64-bit values become the nearest double.
  [['onLeaveRoom', stats], { Type: 'onLeaveRoom', Object: statsObject }],
  [['onRoomStats', stats], { Type: 'onRoomStats', Object: statsObject }],
  [['onLocalStreamStats', {
    audio_stats: { audio_loss_rate: 0.1, send_kbitrate: 32, record_sample_rate: 48000, stats_interval: 2000, rtt: 10, num_channels: 2, sent_sample_rate: 48000,
      jitter: 12 },
    video_stats: { sent_kbitrate: 500, input_frame_rate: 30, sent_frame_rate: 29, encoder_output_frame_rate: 28, renderer_output_frame_rate: 27,
      stats_interval: 2000, video_loss_rate: 0.5, rtt: 11, encoded_bitrate: 400, encoded_frame_width: 640, encoded_frame_height: 360,
      encoded_frame_count: 100, codec_type: 1, is_screen: true, jitter: 13 },
    local_tx_quality: 1, local_rx_quality: 2, is_screen: true }],
  { Type: 'onLocalStreamStats', Object: {
    audio_stats: { audio_loss_rate: 0.10000000149011612, send_kbitrate: 32, record_sample_rate: 48000, stats_interval: 2000, rtt: 10,
      num_channels: 2, sent_sample_rate: 48000, jitter: 12 },
    video_stats: { sent_kbitrate: 500, input_frame_rate: 30, sent_frame_rate: 29, encoder_output_frame_rate: 28, renderer_output_frame_rate: 27,
      stats_interval: 2000, video_loss_rate: 0.5, rtt: 11, encoded_bitrate: 400, encoded_frame_width: 640, encoded_frame_height: 360,
      encoded_frame_count: 100, codec_type: 1, is_screen: true, jitter: 13 },
    local_tx_quality: 1, local_rx_quality: 2, is_screen: true } }],
  [['onRemoteStreamStats', {
    uid: null,
    audio_stats: { audio_loss_rate: 0.25, received_kbitrate: 40, stall_count: 1, stall_duration: 2, e2e_delay: 2n ** 53n + 1n,
      playout_sample_rate: 48000, stats_interval: 2000, rtt: 3, total_rtt: 4, quality: 5, jitter_buffer_delay: 6, num_channels: 1,
      received_sample_rate: 16000, frozen_rate: 21, concealed_samples: 22, concealment_event: 23, dec_sample_rate: 24, dec_duration: 25,
      jitter: 26 },
    video_stats: { width: 320, height: 180, video_loss_rate: 0.1, received_kbitrate: 300, decoder_output_frame_rate: 15,
      renderer_output_frame_rate: 14, stall_count: 0, stall_duration: 0, e2e_delay: -7, is_screen: false, stats_interval: 2000,
      rtt: 8, frozen_rate: 9, codec_type: 1, video_index: 1, jitter: 27 },
    remote_tx_quality: 3, remote_rx_quality: 4, is_screen: false }],
  { Type: 'onRemoteStreamStats', Object: {
    uid: '',
    audio_stats: { audio_loss_rate: 0.25, received_kbitrate: 40, stall_count: 1, stall_duration: 2, e2e_delay: 2 ** 53,
      playout_sample_rate: 48000, stats_interval: 2000, rtt: 3, total_rtt: 4, quality: 5, jitter_buffer_delay: 6, num_channels: 1,
      received_sample_rate: 16000, frozen_rate: 21, concealed_samples: 22, concealment_event: 23, dec_sample_rate: 24, dec_duration: 25,
      jitter: 26 },
    video_stats: { width: 320, height: 180, video_loss_rate: 0.10000000149011612, received_kbitrate: 300, decoder_output_frame_rate: 15,
      renderer_output_frame_rate: 14, stall_count: 0, stall_duration: 0, e2e_delay: -7, is_screen: false, stats_interval: 2000,
      rtt: 8, frozen_rate: 9, video_index: 1, jitter: 27 },
    remote_tx_quality: 3, remote_rx_quality: 4, is_screen: false } }],
  [['onNetworkQuality', { uid: 'me', fraction_lost: 0.5, rtt: 20, total_bandwidth: 900, tx_quality: 1, rx_quality: 2 },
    [{ uid: 'a', fraction_lost: 0, rtt: 1, total_bandwidth: 2, tx_quality: 3, rx_quality: 4 },
      { uid: null, fraction_lost: 0.25, rtt: 5, total_bandwidth: 6, tx_quality: 5, rx_quality: 6 },
      { uid: 'c', fraction_lost: 1, rtt: 7, total_bandwidth: 8, tx_quality: 0, rx_quality: 1 }], 3],
  { Type: 'onNetworkQuality', Object: {
    localQuality: { uid: 'me', fraction_lost: 0.5, rtt: 20, rx_quality: 2, total_bandwidth: 900, tx_quality: 1 },
    remoteQualities: [
      { uid: 'a', fraction_lost: 0, rtt: 1, rx_quality: 4, total_bandwidth: 2, tx_quality: 3 },
      { uid: '', fraction_lost: 0.25, rtt: 5, rx_quality: 6, total_bandwidth: 6, tx_quality: 5 },
      { uid: 'c', fraction_lost: 1, rtt: 7, rx_quality: 1, total_bandwidth: 8, tx_quality: 0 }] } }],
  [['onNetworkQuality', { uid: null }, [], -3],
    { Type: 'onNetworkQuality', Object: {
      localQuality: { uid: '', fraction_lost: 0, rtt: 0, rx_quality: 0, total_bandwidth: 0, tx_quality: 0 }, remoteQualities: [] } }],
];

test('room events: keys, order and conversions', async (t) => {
  const { results, log } = deliver(CASES.map(([call]) => call));
  const expected = CASES.map(([, event]) => event).filter((e) => e !== null);
  assert.strictEqual(results['events before destroy'], 0);
  assert.strictEqual(results.events.length, expected.length);
  for (let i = 0; i < expected.length; ++i) {
    await t.test(`${i} ${expected[i].Type}`, () => assertSameEvent(results.events[i], expected[i]));
  }
  await t.test('no closure is left', () => assert.strictEqual(results.closures, 0));
  await t.test('log lines', () => {
    const text = log.join('\n');
    assert.match(text, /\+onRoomStateChanged\(\d+\)$/m);
    assert.match(text, /-onRoomStateChanged\(\d+\), status: 0$/m);
    assert.match(text, /-onNetworkQuality\(\d+\) status:0$/m);
    assert.match(text, /OnUserJoined, -callback, userId: peer$/m);
    assert.match(text, /OnUserLeave, \+callback$/m);
    assert.match(text, /OnRtcStats, \+callback$/m);
    assert.match(text, /onLeaveRoom, -callback$/m);
    // The forwarding state line counts the copied entries: 0 for -1.
    assert.deepStrictEqual(text.match(/onForwardStreamStateChanged: roomCount: \d+$/mg),
      ['onForwardStreamStateChanged: roomCount: 0', 'onForwardStreamStateChanged: roomCount: 0',
        'onForwardStreamStateChanged: roomCount: 3']);
    assert.doesNotMatch(text, /onRoomWarning|onRoomError/);
  });
});

test('onStreamSubscribed has no plain "video_index" key', () => {
  const [, event] = CASES.find(([call]) => call[0] === 'onStreamSubscribed');
  const { results } = deliver([CASES.find(([call]) => call[0] === 'onStreamSubscribed')[0]]);
  const info = results.events[0].Object.info;
  assert.strictEqual(info.video_index, undefined);
  assert.strictEqual(Object.keys(info).length, 10);
  assert.strictEqual(Buffer.byteLength(Object.keys(info)[3]), 13);
  assertSameEvent(results.events[0], event);
});
