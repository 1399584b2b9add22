'use strict';
// The engine event bridge: events, frames and sinks from a fake engine
// thread (the test build's `__test`), in child processes over the engine
// stand-in.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { tempDir, logFiles, readLines, runChild } = require('./helpers');

function runBridge(scenario, extra = [], env = {}) {
  const dir = tempDir(`bridge-${scenario}`);
  const record = path.join(dir, 'engine-calls.txt');
  const r = runChild('bridge.js', [scenario, dir, ...extra], {
    engineDouble: true, env: { VEXO_ENGINE_DOUBLE_RECORD: record, ...env },
  });
  assert.strictEqual(r.signal, null, 'the child had to be killed');
  assert.strictEqual(r.status, 0, r.stderr);
  const results = {};
  for (const line of r.stdout.split('\n')) {
    if (!line.startsWith('[')) continue;
    const [name, value] = JSON.parse(line);
    results[name] = value;
  }
  const calls = fs.existsSync(record) ? fs.readFileSync(record, 'utf8').split('\n').filter(Boolean) : [];
  const log = logFiles(dir).map((f) => readLines(f)).flat();
  return { r, results, calls, log };
}

// Every frame copy and every closure is gone by the end.
function assertNothingLeft(results) {
  assert.strictEqual(results.closures, 0, 'closures left');
  assert.strictEqual(results.frames, 0, 'frame copies left');
}

test('the catalogue of connection, warning and diagnostics events', () => {
  const big = 2n ** 53n + 1n;
  const cases = [
    // [call: name and arguments, expected event as JSON (key order counts)]
    [['onWarning', 5], { Type: 'onWarning', Object: { code: 5 } }],
    [['onError', -1000], { Type: 'onError', Object: { code: -1000 } }],
    [['onLogReport', 'live', 'content'], { Type: 'onLogReport', Object: { log_type: 'live', log_content: 'content' } }],
    [['onLogReport', null, 'only content'], { Type: 'onLogReport', Object: { log_type: '', log_content: 'only content' } }],
    [['onConnectionStateChanged', 4], { Type: 'onConnectionStateChanged', Object: { state: 4 } }],
    [['onNetworkTypeChanged', -1], { Type: 'onNetworkTypeChanged', Object: { type: -1 } }],
    [['onSimulcastSubscribeFallback', { uid: 'u1', is_screen: true, before_video_index: 0,
      after_video_index: 2, before_enable: true, after_enable: false, reason: 3 }],
    { Type: 'onSimulcastSubscribeFallback', Object: { uid: 'u1', is_screen: true,
      before_video_index: 0, after_video_index: 2, before_enable: true, after_enable: false, reason: 3 } }],
    [['onSimulcastSubscribeFallback', { uid: null }],
      { Type: 'onSimulcastSubscribeFallback', Object: { uid: '', is_screen: false,
        before_video_index: 0, after_video_index: 0, before_enable: false, after_enable: false, reason: 0 } }],
    [['onPerformanceAlarms', 1, 'room', 2, { width: 640, height: 360, frame_rate: 15 }],
      { Type: 'onPerformanceAlarms', Object: { mode: 1, room_id: 'room', reason: 2,
        data: { width: 640, height: 360, frame_rate: 15 } } }],
    // The data object is there even when all its values are 0.
    [['onPerformanceAlarms', 0, null, 0, {}], { Type: 'onPerformanceAlarms', Object: { mode: 0,
      room_id: '', reason: 0, data: { width: 0, height: 0, frame_rate: 0 } } }],
    // 64-bit values become the nearest double: 2^53 + 1 arrives as 2^53.
    [['onSysStats', { cpu_cores: 8, cpu_app_usage: 0.25, cpu_total_usage: 0.5, memory_usage: 123.5,
      full_memory: `${big}n`, total_memory_usage: `${2n ** 64n - 1n}n`, free_memory: 7,
      memory_ratio: 0.125, total_memory_ratio: 0.75 }],
    { Type: 'onSysStats', Object: { cpu_cores: 8, cpu_app_usage: 0.25, cpu_total_usage: 0.5,
      memory_usage: 123.5, full_memory: 2 ** 53, total_memory_usage: 2 ** 64, free_memory: 7,
      memory_ratio: 0.125, total_memory_ratio: 0.75 } }],
    [['onNetworkDetectionResult', 1, 2, 30, 0.125, 2000, 5], { Type: 'onNetworkDetectionResult',
      Object: { type: 1, quality: 2, rtt: 30, lost_rate: 0.125, bit_rate: 2000, jitter: 5 } }],
    // A number beyond 32 bits wraps as JavaScript's ToInt32 does.
    [['onNetworkDetectionResult', 0, 0, 2 ** 32 + 7, -0.5, -1, 0], { Type: 'onNetworkDetectionResult',
      Object: { type: 0, quality: 0, rtt: 7, lost_rate: -0.5, bit_rate: -1, jitter: 0 } }],
    [['onNetworkDetectionStopped', 2], { Type: 'onNetworkDetectionStopped', Object: { reason: 2 } }],
    [['onEchoTestResult', 3], { Type: 'onEchoTestResult', Object: { result: 3 } }],
    [['onAudioDeviceStateChanged', 'mic-1', -1, 2, 0], { Type: 'onAudioDeviceStateChanged',
      Object: { device_id: 'mic-1', device_type: -1, device_state: 2, device_error: 0 } }],
    [['onVideoDeviceStateChanged', null, 1, 2147483648, 3], { Type: 'onVideoDeviceStateChanged',
      Object: { device_id: '', device_type: 1, device_state: 2147483648, device_error: 3 } }],
    [['onAudioPlaybackDeviceTestVolume', -5], { Type: 'onAudioPlaybackDeviceTestVolume',
      Object: { volume: -5 } }],
    [['onAudioMixingStateChanged', 7, 3, 0], { Type: 'onAudioMixingStateChanged',
      Object: { mix_id: 7, state: 3, error: 0 } }],
    // The state and error enumerations are unsigned; the id is signed.
    [['onAudioMixingStateChanged', -7, 2147483648, 2 ** 32 - 1], { Type: 'onAudioMixingStateChanged',
      Object: { mix_id: -7, state: 2147483648, error: 4294967295 } }],
    // The position is set before the id; a signed 64-bit value.
    [['onAudioMixingPlayingProgress', 7, `${big}n`], { Type: 'onAudioMixingPlayingProgress',
      Object: { progress: 2 ** 53, mix_id: 7 } }],
    [['onAudioMixingPlayingProgress', 2147483647, `${2n ** 64n - 1500n}n`],
      { Type: 'onAudioMixingPlayingProgress', Object: { progress: -1500, mix_id: 2147483647 } }],
  ];
  const run = runBridge('calls', [JSON.stringify(cases.map(([call]) => call))]);
  const events = run.results.events;
  assert.strictEqual(events.length, cases.length);
  cases.forEach(([call, expected], i) => {
    // JSON text keeps the key order, so this compares it too.
    assert.strictEqual(JSON.stringify(events[i]), JSON.stringify(expected), call[0]);
  });
  assertNothingLeft(run.results);
  const text = run.log.join('\n');
  for (const line of [
    /\[I\] \[tid: \d+\] \+onWarning\(\d+\)$/m,
    /-onWarning\(\d+\), status: 0$/m,
    /onWarning, \+callback\n.*onWarning, callback, warn: 5\n.*onWarning, -callback$/m,
    /onError, callback, err: -1000$/m,
    /-onConnectionStateChanged\(\d+\), status: 0$/m,
    /VexoDAREvuro::onNetworkTypeChanged type=-1$/m,
    /\[onNetworkTypeChanged\], -callback$/m,
    /VexoDAREvuro::onSimulcastSubscribeFallback {2}uid = u1$/m,
    /VexoDAREvuro::onSimulcastSubscribeFallback {2}uid = $/m,
    /\[D\] \[tid: \d+\] onNetworkDetectionResult, \+callback$/m,
    /-onNetworkDetectionStopped\(\d+\)$/m,
    /onEchoTestResult: result 3, -callback$/m,
    /VexoDAREvuro::onAudioMixingStateChanged mix_id=7 state=3 error = 0$/m,
    /\[D\] \[tid: \d+\] onAudioDeviceStateChanged, \+callback$/m,
    /\[D\] \[tid: \d+\] \[onVideoDeviceStateChanged\], -callback$/m,
    /\[I\] \[tid: \d+\] onAudioPlaybackDeviceTestVolume: volume -5, -callback$/m,
    /\[I\] \[tid: \d+\] -onAudioPlaybackDeviceTestVolume\(\d+\)$/m,
    /\[I\] \[tid: \d+\] onAudioMixingStateChanged, \+callback$/m,
    /\[I\] \[tid: \d+\] \[onAudioMixingStateChanged\], -callback$/m,
    /\[I\] \[tid: \d+\] -onAudioMixingPlayingProgress\(\d+\)$/m,
    /\[I\] \[tid: \d+\] onAudioMixingPlayingProgress, -callback$/m,
  ]) assert.match(text, line);
  // Nothing was being destroyed.
  assert.doesNotMatch(text, /callback while destroying eninge/);
});

// The expected planes of the fake engine's frame k (its pattern), cut to
// `width` columns and rows of `stride` octets as delivered.
function planes(w, h, k, pad, deliveredWidth) {
  const cw = Math.floor((w + 1) / 2);
  const strides = [w + pad, cw + pad, cw + pad];
  const value = (p, r, c) => ((p === 0 ? r + 2 * c : p === 1 ? 3 * r + c + 50 : r + 3 * c + 150) + k) & 0xff;
  const result = [];
  for (let p = 0; p < 3; p++) {
    const own = deliveredWidth === w;
    const stride = own ? strides[p] : (p === 0 ? deliveredWidth : deliveredWidth / 2);
    const length = p === 0 ? stride * h : Math.floor((stride * h) / 2);
    const cols = p === 0 ? w : cw;
    const buffer = Buffer.alloc(length);
    for (let i = 0; i < length; i++) {
      const r = Math.floor(i / stride);
      const c = i % stride;
      buffer[i] = own && c >= cols ? 0xab : value(p, r, c);
    }
    result.push(buffer.toString('base64'));
  }
  return result;
}

test('frames arrive as I420 buffers with the width cut to a multiple of 8', () => {
  const cases = [
    // [step, expected Type, channel_id, user_id, public_stream_id, width, height, delivered width, line sizes]
    [{ video: 'onLocalVideoFrame', width: 1280, height: 720 }, 'onLocalVideoFrame', '', '', '', 1280, 720, 1280, [1280, 640, 640]],
    // Rows with padding are delivered with their stride.
    [{ video: 'onLocalScreenFrame', width: 64, height: 32, pad: 16 }, 'onLocalScreenFrame', '', '', '', 64, 32, 64, [80, 48, 48]],
    [{ video: 'onRemoteVideoFrame', width: 642, height: 361, room: 'r1', user: 'u1' }, 'onRemoteVideoFrame', 'r1', 'u1', '', 642, 361, 640, [640, 320, 320]],
    [{ video: 'onRemoteScreenFrame', width: 100, height: 20, room: null, user: 'u2', pad: 3 }, 'onRemoteScreenFrame', '', 'u2', '', 100, 20, 96, [96, 48, 48]],
    // One frame per source, so that they arrive in the order raised.
    [{ video: 'onRemoteVideoFrame', width: 7, height: 7, room: 'r1', user: 'u3' }, 'onRemoteVideoFrame', 'r1', 'u3', '', 7, 7, 0, [0, 0, 0]],
    [{ video: 'onStreamMixingVideoFrame', width: 16, height: 16, room: 'task-1' }, 'onStreamMixingVideoFrame', '', '', '', 16, 16, 16, [16, 8, 8]],
  ];
  const run = runBridge('frames', [JSON.stringify(cases.map(([step]) => step)), String(cases.length)]);
  const events = run.results.events;
  assert.strictEqual(events.length, cases.length);
  cases.forEach(([step, type, channel, user, stream, w, h, dw, lines], i) => {
    const event = events[i];
    assert.strictEqual(event.Type, type);
    assert.deepStrictEqual(Object.keys(event.Object), ['channel_id', 'user_id', 'public_stream_id',
      'plane_y', 'plane_u', 'plane_v', 'width', 'height', 'plane_size_y', 'plane_size_u',
      'plane_size_v', 'format', 'rotation']);
    const o = event.Object;
    assert.deepStrictEqual([o.channel_id, o.user_id, o.public_stream_id], [channel, user, stream], type);
    assert.deepStrictEqual([o.width, o.height, o.format, o.rotation], [dw, h, 1, 90], `${w}x${h}`);
    assert.deepStrictEqual([o.plane_size_y, o.plane_size_u, o.plane_size_v], lines, `${w}x${h}`);
    const expected = dw === 0 ? ['', '', ''] : planes(w, h, 0, step.pad || 0, dw);
    assert.deepStrictEqual([o.plane_y.buffer, o.plane_u.buffer, o.plane_v.buffer], expected, `${w}x${h} planes`);
  });
  // 1280 x 720: Y 1280 x 720, U and V (640 x 720) / 2; 642 x 361: (320 x 361) / 2.
  assert.strictEqual(Buffer.from(events[0].Object.plane_u.buffer, 'base64').length, 230400);
  assert.strictEqual(Buffer.from(events[2].Object.plane_v.buffer, 'base64').length, 57760);
  assertNothingLeft(run.results);
  const text = run.log.join('\n');
  assert.match(text, /\[D\] \[tid: \d+\] \[Node\], onLocalVideoFrame, \+callback$/m);
  assert.match(text, /operator\(\)\(\d+\) before release\n.*operator\(\)\(\d+\) after release$/m);
  const screen = ' '.repeat(21);
  assert.ok(text.includes(`onLocalScreenFrame, width: 64, height: 32,${screen}numberOfPlanes: 3, ` +
    `format: 1, rotation: 90,${screen}yuv: [2560, 768, 768], line size: [80, 48, 48], 0`), 'screen frame line');
});

test('audio frames arrive with their own copy of the samples', () => {
  const cases = [
    // [step, expected Type, sample rate, channels, octets, mute]
    [{ audio: 'onRecordAudioFrame', rate: 48000, channels: 1, samples: 480 }, 'OnRecordAudioFrame', 48000, 1, 960, false],
    [{ audio: 'onPlaybackAudioFrame', rate: 16000, channels: 2, samples: 160 }, 'OnPlaybackAudioFrame', 16000, 2, 640, false],
    [{ audio: 'onRemoteUserAudioFrame', rate: 32000, channels: 1, samples: 320, muted: true }, 'onRemoteUserAudioFrame', 32000, 1, 640, true],
    [{ audio: 'onMixedAudioFrame', rate: 44100, channels: 2, samples: 441 }, 'OnMixedAudioFrame', 44100, 2, 1764, false],
    [{ audio: 'onRecordScreenAudioFrame', rate: 48000, channels: 1, samples: 0 }, 'onRecordScreenAudioFrame', 48000, 1, 0, false],
  ];
  const run = runBridge('frames', [JSON.stringify(cases.map(([step]) => step)), String(cases.length)]);
  const events = run.results.events;
  cases.forEach(([, type, rate, channels, octets, mute], i) => {
    const event = events[i];
    assert.strictEqual(event.Type, type);
    assert.deepStrictEqual(Object.keys(event.Object), ['audio_frame']);
    const frame = event.Object.audio_frame;
    assert.deepStrictEqual(Object.keys(frame), ['render_time_ms', 'sample_rate', 'channels',
      'frame_type', 'buffer', 'mute']);
    assert.deepStrictEqual([frame.render_time_ms, frame.sample_rate, frame.channels, frame.frame_type,
      frame.mute], [1, rate, channels, 0, mute], type);
    // The engine overwrote its buffer after the call: the copy is unchanged.
    const samples = Buffer.from(frame.buffer.buffer, 'base64');
    assert.strictEqual(samples.length, octets);
    for (let j = 0; j < samples.length; j++) assert.strictEqual(samples[j], j & 0xff);
  });
  assertNothingLeft(run.results);
});

test('a callback that blocks: frames wait at the bound, drops are counted, events all arrive in order', () => {
  const run = runBridge('bound');
  const r = run.results;
  assert.strictEqual(r['pending while blocked'], 3);
  assert.deepStrictEqual(r['drops while blocked'], { onLocalVideoFrame: 27 });
  // The newest three frames (numbers 2, 3 and 4 of the last run of five)
  // arrive, interleaved with the events, which all arrive in order.
  assert.deepStrictEqual(r.order, ['w0', 'f2', 'w1', 'w2', 'w3', 'w4', 'w5', 'w6', 'f3', 'f4']);
  assert.strictEqual(r['most pending'], 3);
  assert.deepStrictEqual(r['drops after'], { onLocalVideoFrame: 27 });
  assertNothingLeft(r);
  const text = run.log.join('\n');
  assert.strictEqual(run.log.filter((l) => l.includes('JavaScript falls behind')).length, 1);
  assert.match(text, /\[W\] \[tid: \d+\] \[onLocalVideoFrame\] JavaScript falls behind: dropping the oldest pending frames$/m);
  assert.match(text, /\[W\] \[tid: \d+\] \[onLocalVideoFrame\] frames dropped: 27 in this run, 27 in all$/m);
  assert.match(text, /\[W\] \[tid: \d+\] \[onLocalVideoFrame\] frames dropped in all: 27$/m);
});

test('audio waits up to half a second per source; older blocks are dropped', () => {
  const run = runBridge('audio-bound');
  const r = run.results;
  assert.strictEqual(r['pending while blocked'], 50);
  assert.deepStrictEqual(r['drops while blocked'], { OnRecordAudioFrame: 10 });
  // Blocks 0 to 9 went; block 10 (render time 101 ms) is the oldest kept.
  assert.strictEqual(r['first block delivered'], 101);
  assertNothingLeft(r);
});

test('a callback that throws still receives the next event', () => {
  const run = runBridge('throwing');
  assert.deepStrictEqual(run.results.events.map((e) => e.Object.code), [1, 2]);
  assertNothingLeft(run.results);
});

test('an event raised inside destroyDAREvuro arrives after its warning', () => {
  const run = runBridge('destroy', [], { VEXO_ENGINE_DOUBLE_DESTROY_WARNING: '77' });
  assert.strictEqual(run.results.destroyed, 0);
  assert.deepStrictEqual(run.results.events, [{ Type: 'onWarning', Object: { code: 77 } }]);
  assertNothingLeft(run.results);
  const text = run.log.join('\n');
  assert.match(text, /\+onWarning\(\d+\)\n.*\[W\] \[tid: \d+\] onWarning\(\d+\), callback while destroying eninge\n.*-onWarning\(\d+\), status: 0$/m);
});

test('a failed hand-over leaves no closure and shows its status', () => {
  const run = runBridge('failed');
  assert.strictEqual(run.results['closures after the failure'], 0);
  assert.deepStrictEqual(run.results.events.map((e) => e.Object.code), [2]);
  // 16: napi_closing.
  assert.match(run.log.join('\n'), /-onWarning\(\d+\), status: 16$/m);
  assertNothingLeft(run.results);
});

test('without a callback function events and frames are dropped, reported once', () => {
  const run = runBridge('no-function');
  assert.strictEqual(run.results.created, 'Error');
  assert.strictEqual(run.results.destroyed, 0);
  assertNothingLeft(run.results);
  const reports = run.log.filter((l) => l.includes('no callback function: events are dropped'));
  assert.strictEqual(reports.length, 1);
  assert.match(run.log.join('\n'), /-onWarning\(\d+\), status: -1$/m);
});

test('public-stream sinks: one per stream id, frames as onPublicStreamVideoFrame, gone after destroy', () => {
  const run = runBridge('sinks');
  const r = run.results;
  assert.deepStrictEqual([r['set s1'], r['set s1 again'], r['set a'], r['set b'], r['unset a'],
    r['unset unknown'], r['set number'], r['unset number']], [0, 0, 0, 0, 0, 0, -1, -1]);
  assert.deepStrictEqual(r.sinks, ['s1', 'b']);
  const [event] = r.events;
  assert.strictEqual(event.Type, 'onPublicStreamVideoFrame');
  assert.deepStrictEqual([event.Object.channel_id, event.Object.user_id, event.Object.public_stream_id],
    ['s1', 's1', 's1']);
  assert.deepStrictEqual(r['sinks after destroy'], []);
  assert.strictEqual(r['unset after destroy'], 0);
  assert.strictEqual(r['set after destroy'], -1);
  assertNothingLeft(r);
  // Attached once per stream id; detached before it was destroyed.
  assert.deepStrictEqual(run.calls.filter((c) => c.startsWith('setPublicStreamVideoSink')), [
    'setPublicStreamVideoSink s1 set 1', 'setPublicStreamVideoSink a set 1',
    'setPublicStreamVideoSink b set 1', 'setPublicStreamVideoSink a null 1']);
  const destructures = run.r.stdout.split('\n').filter((l) => l === 'VexoDAREvuroSink destructure');
  assert.strictEqual(destructures.length, 3);
  const text = run.log.join('\n');
  assert.strictEqual(run.log.filter((l) => l.includes('create VideoSink')).length, 3);
  assert.match(text, /\+setPublicStreamVideoSink\(\d+\) address: 0x[0-9a-f]+\n.*\+setPublicStreamVideoSink\(\d+\) size: 1$/m);
  assert.match(text, /\+unsetPublicStreamVideoSink\(\d+\) size: 2\n.*完成清除内存 pos: 1, streamId: a$/m);
  assert.match(text, /完成清除内存 pos: -1, streamId: never-set$/m);
});
