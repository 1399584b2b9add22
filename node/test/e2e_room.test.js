'use strict';
// End to end: the Node process joins room "r" of the local test service
// (started here on 127.0.0.1, stopped at the end) through the framework's
// engine, with an empty token; the second participant is node_e2e_peer, a
// client of the public C++ API pushing ffmpeg's testsrc2 pictures and a sox
// tone. Needs the main build's targets corvane_test_service and
// node_e2e_peer of the build the add-on was built against (or of
// VEXO_NODE_E2E_BUILD_DIR); skipped with the reason without them.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { tempDir, lacking } = require('./helpers');
const { buildDir, servicePath, startService, runFixture } = require('./test_service');

const peerPath = buildDir ? path.join(buildDir, 'node', 'node_e2e_peer') : '';
const skip = lacking(servicePath, 'corvane_test_service') || lacking(peerPath, 'node_e2e_peer');

test('a room of the local test service, from join to exit', { timeout: 200000, skip }, async (t) => {
  const dir = tempDir('e2e-room');
  const serviceDir = path.join(dir, 'service');
  fs.mkdirSync(serviceDir);
  const { service, ports } = await startService(serviceDir);
  let r;
  try {
    r = await runFixture('e2e_room.js', [dir, `127.0.0.1:${ports.https_port}`, peerPath], { SSL_CERT_FILE: ports.ca_file }, 150000);
  } finally {
    service.kill('SIGTERM');
  }
  assert.strictEqual(r.signal, null, 'the Node process had to be killed: something kept it running');
  assert.strictEqual(r.status, 0, r.stderr);
  const results = Object.fromEntries(r.stdout.split('\n').filter((l) => l.startsWith('['))
    .map((l) => JSON.parse(l)));
  const first = results.first;
  assert.strictEqual(results.create, 0);
  assert.strictEqual(results.join, 0);
  assert.strictEqual(results.joined, true);
  assert.strictEqual(results.subscribe, 0);
  assert.strictEqual(results['all events'], true, `missing: ${JSON.stringify(Object.keys(results.counts))}`);
  assert.strictEqual(results.left, true);
  assert.deepStrictEqual(results.peer.exit, { code: 0, signal: null });
  assert.deepStrictEqual(results.peer.out, ['joined', 'left']);
  assert.strictEqual(results.destroy, 0);
  assert.strictEqual(results['destroy engine'], 0);

  await t.test('room, user and stream events', () => {
    const state = first.onRoomStateChanged.Object;
    assert.deepStrictEqual(Object.keys(state), ['room_id', 'uid', 'state', 'extra_info']);
    assert.deepStrictEqual([state.room_id, state.uid, state.state], ['r', 'node', 0]);
    assert.deepStrictEqual(Object.keys(first.onUserJoined.Object), ['user_info', 'elapsed']);
    assert.deepStrictEqual(first.onUserJoined.Object.user_info, { uid: 'peer', extra_info: '' });
    assert.deepStrictEqual(first.onUserPublishStream.Object, { uid: 'peer', type: first.onUserPublishStream.Object.type });
    const sub = first.onStreamSubscribed.Object;
    assert.deepStrictEqual(Object.keys(sub), ['state_code', 'user_id', 'info']);
    assert.strictEqual(sub.user_id, 'peer');
    assert.strictEqual(Object.keys(sub.info).length, 10);
    assert.ok('video_index\u00a0' in sub.info);
    assert.ok(results.counts.onUserLeave >= 1);
  });
  await t.test('remote frames and first-frame events', () => {
    const frame = first.onRemoteVideoFrame;
    assert.deepStrictEqual([frame.channel_id, frame.user_id], ['r', 'peer']);
    // The engine sends the publisher's profile size, not the pushed one.
    assert.ok(frame.width > 0 && frame.height > 0 && frame.plane_y >= frame.width * frame.height, JSON.stringify(frame));
    const decoded = first.onFirstRemoteVideoFrameDecoded.Object;
    assert.deepStrictEqual(Object.keys(decoded), ['key', 'info']);
    assert.deepStrictEqual(Object.keys(decoded.key), ['user_id', 'room_id', 'stream_index']);
    assert.deepStrictEqual([decoded.key.user_id, decoded.key.room_id], ['peer', 'r']);
    assert.deepStrictEqual(Object.keys(first.onVideoFramePlayStateChanged.Object), ['user', 'state', 'room_id']);
  });
  await t.test('statistics and network quality with their key orders', () => {
    assert.strictEqual(Object.keys(first.onRoomStats.Object).length, 21);
    assert.strictEqual(Object.keys(first.onRoomStats.Object)[0], 'txLostrate');
    const remote = first.onRemoteStreamStats.Object;
    assert.deepStrictEqual(Object.keys(remote),
      ['uid', 'audio_stats', 'video_stats', 'remote_tx_quality', 'remote_rx_quality', 'is_screen']);
    assert.strictEqual(remote.uid, 'peer');
    const quality = first.onNetworkQuality.Object;
    assert.deepStrictEqual(Object.keys(quality), ['localQuality', 'remoteQualities']);
    assert.deepStrictEqual(Object.keys(quality.localQuality),
      ['uid', 'fraction_lost', 'rtt', 'rx_quality', 'total_bandwidth', 'tx_quality']);
  });
  await t.test('messages: the binary user message holds its zero octet', () => {
    assert.deepStrictEqual(first.onRoomMessageReceived.Object, { message: 'hello room', uid: 'peer' });
    assert.deepStrictEqual(first.onUserBinaryMessageReceived.Object, { message: 'a\u0000b', uid: 'peer' });
  });
  await t.test('SEI, audio levels and remote video state', () => {
    const sei = first.onSEIMessageReceived.Object;
    assert.deepStrictEqual(Object.keys(sei), ['stream_key', 'message']);
    assert.deepStrictEqual(sei.stream_key, { room_id: 'r', stream_index: 0, user_id: 'peer' });
    assert.strictEqual(sei.message, 'sei\u0000!');
    const levels = first.onRemoteAudioPropertiesReport.Object;
    assert.deepStrictEqual(Object.keys(levels),
      ['audio_properties_infos', 'audio_properties_info_number', 'total_remote_volume']);
    assert.strictEqual(levels.audio_properties_infos.length, levels.audio_properties_info_number);
    for (const info of levels.audio_properties_infos) {
      assert.deepStrictEqual(info.stream_key, { room_id: 'r', user_id: 'peer', stream_index: 0 });
      assert.deepStrictEqual(Object.keys(info.audio_properties_info),
        ['linear_volume', 'nonlinear_volume', 'vad', 'spectrum']);
      assert.strictEqual(info.audio_properties_info.spectrum.length, 257);
    }
    const video = first.onRemoteVideoStateChanged.Object;
    assert.deepStrictEqual(Object.keys(video), ['key', 'state', 'reason']);
    assert.deepStrictEqual([video.key.user_id, video.key.room_id], ['peer', 'r']);
    // Starting (1) comes first, then decoding (2), both for reason 4.
    assert.deepStrictEqual([video.state, video.reason], [1, 4]);
    assert.ok(results.counts.onRemoteVideoStateChanged >= 2);
  });
  // The first played remote audio frame is reported by the audio decoder of
  // the playout; with no playout device on the test machine nothing decodes
  // the received audio, so the event does not come here.
  await t.test('first remote audio frame',
    { todo: 'onFirstRemoteAudioFrame' in first ? false : 'no playout decodes the received audio here' }, () => {
      assert.deepStrictEqual(Object.keys(first.onFirstRemoteAudioFrame.Object), ['room_id', 'stream_index', 'user_id']);
    });
});
