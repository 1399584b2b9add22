'use strict';
// Public streams and single-stream pushes: what the parameter object holds
// when it reaches the engine stand-in, results, pending errors, log lines,
// and the public-stream and push events from the fake engine thread.
const path = require('path');
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, runChild, tempDir, logFiles, readLines, testFamilyExits, checkFamilyCases, runBridgeEvents } = require('./helpers');

const run = runFamily('public_streams');

testFamilyExits(run);

// The canvas "0x000000" and layout mode 2 whatever JavaScript gives.
const target = (n) => `public room=room-1 image=/img/bg.png mode=1 audio=48000,2,64 video=1280,720,30,2000 bg=0x000000 layout=2 regions=${n}`;
const region = (user, room) => `region ${user} ${room} /img/alt.png 0.25 0 0.5 0.5 1 2 0 1 1 crop=0.100000001,0,1,1`;

test('results, parameter objects and pending errors', async (t) => {
  const cases = [
    // [case, result (undefined when an error is thrown), engine calls, error]
    ['no engine', -1, [], null],
    ['cdn stop no engine', -1, [], null],
    ['start', 111, ['startPushPublicStream ps1', target(2), region('u1', 'r1'), region('u2', 'r1')], null],
    ['start empty regions', 111, ['startPushPublicStream ps2', target(0)], null],
    ['start empty id', -1, ['startPushPublicStream ', target(0)], null],
    ['start number id', -1, [], null],
    ['start missing object', -1, [], null],
    ['start number user', 111, ['startPushPublicStream ps3', target(1), region('', 'r1')], null],
    // The first region's crop fails: its crop and everything after is 0.
    ['start missing crop', undefined, ['startPushPublicStream ps4', target(2),
      'region u1 r1 /img/alt.png 0.25 0 0.5 0.5 1 2 0 1 1 crop=0,0,0,0',
      'region u2 r2 /img/alt.png 0 0 0 0 0 0 0 0 0 crop=0,0,0,0'], /Cannot convert undefined or null to object/],
    ['update', 113, ['updatePublicStreamParam ps1', target(1), region('u3', 'r3')], null],
    ['update string object', -1, [], null],
    ['stop push', 112, ['stopPushPublicStream ps1'], null],
    ['stop push number', -1, [], null],
    ['play', 114, ['startPlayPublicStream ps1'], null],
    ['play empty', -1, ['startPlayPublicStream '], null],
    ['stop play', 115, ['stopPlayPublicStream ps1'], null],
    ['stop play missing', -1, [], null],
    ['cdn', 0, ['startPushSingleStreamToCDN t1 r1 u1 rtmp://cdn.test/a 1 observer'], null],
    ['cdn number task', -1, [], null],
    ['cdn missing stream', -1, [], null],
    ['cdn missing flag', undefined, ['startPushSingleStreamToCDN t2 r1 u1 rtmp://cdn.test/a 0 observer'], /A boolean was expected/],
    ['cdn stop', 0, ['stopPushStreamToCDN t1'], null],
  ];
  await checkFamilyCases(t, run, cases);
});

test('log lines', () => {
  const text = run.log.join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] startPushPublicStream\(\d+\), Param is invalid$/m);
  assert.match(text, /\[I\] \[tid: \d+\] startPushSingleStreamToCDN\(\d+\), Param is invalid, task_id$/m);
  assert.match(text, /\[I\] \[tid: \d+\] startPushSingleStreamToCDN\(\d+\), Param is invalid, params$/m);
  assert.match(text, /layout_regions：0x[0-9a-f]+, roomId: r1 {2}uesrId: u1$/m);
  assert.match(text, /\[I\] \[tid: \d+\] \+buildPublicStream\(\d+\) roomId: r1 {2}uesrId: u1$/m);
  // No regions: no region line, empty ids at the start line.
  assert.match(text, /-startPushPublicStream\(\d+\), ret: 111\n(.*\n)*?.*region bg: 0x000000\n.*\+buildPublicStream\(\d+\) roomId:  {2}uesrId: $/m);
  // An update writes no start line.
  const update = text.slice(text.lastIndexOf('+updatePublicStreamParam('));
  assert.doesNotMatch(update.slice(0, update.indexOf('-updatePublicStreamParam(')), /\+buildPublicStream/);
});

test('events: public-stream results, SEI, first frames and pushes', () => {
  const cases = [
    [['onPlayPublicStreamResult', 'ps1', 200], { Type: 'onPlayPublicStreamResult', Object: { public_stream_id: 'ps1', error_code: 200 } }],
    [['onPlayPublicStreamResult', null, -1], { Type: 'onPlayPublicStreamResult', Object: { public_stream_id: '', error_code: -1 } }],
    // Zero octets arrive whole; a negative length gives the empty message.
    [['onPublicStreamSEIMessageReceived', 'ps1', '410042', 3], { Type: 'onPublicStreamSEIMessageReceived', Object: { public_stream_id: 'ps1', message: 'A\u0000B' } }],
    [['onPublicStreamSEIMessageReceived', 'ps1', '', 0], { Type: 'onPublicStreamSEIMessageReceived', Object: { public_stream_id: 'ps1', message: '' } }],
    [['onPublicStreamSEIMessageReceived', 'ps1', '4142', -2], { Type: 'onPublicStreamSEIMessageReceived', Object: { public_stream_id: 'ps1', message: '' } }],
    [['onFirstPublicStreamVideoFrameDecoded', 'ps1', 640, 360, 90], { Type: 'onFirstPublicStreamVideoFrameDecoded',
      Object: { public_stream_id: 'ps1', video_frame_info: { width: 640, height: 360, rotation: 90 } } }],
    [['onPushPublicStreamResult', 'room-1', 'ps1', -3], { Type: 'onPushPublicStreamResult', Object: { room_id: 'room-1', public_stream_id: 'ps1', error_code: -3 } }],
    [['onFirstPublicStreamAudioFrame', 'ps1'], { Type: 'onFirstPublicStreamAudioFrame', Object: { public_stream_id: 'ps1' } }],
    [['onStreamPushEvent', 2147483648, null, -5], { Type: 'onStreamPushEvent', Object: { event: 2147483648, task_id: '', error: -5 } }],
  ];
  const { events, log } = runBridgeEvents('public-events', cases.map(([c]) => c));
  assert.strictEqual(events.length, cases.length);
  cases.forEach(([call, expected], i) => {
    assert.strictEqual(JSON.stringify(events[i]), JSON.stringify(expected), JSON.stringify(call));
  });
  for (const line of [
    /\+onPlayPublicStreamResult\(\d+\)$/m,
    /onPlayPublicStreamResult, \+callback, public_stream_id: ps1, errorCode: 200$/m,
    /onPushPublicStreamResult, \+callback,publicStreamId: ps1, error_code: -3$/m,
    /-onFirstPublicStreamAudioFrame\(\d+\)$/m,
    /\[D\] \[tid: \d+\] \[onStreamPushEvent\], -callback$/m,
  ]) assert.match(log, line);
});
