'use strict';
// The room class against the engine stand-in's recording room: what each
// method hands the engine, what it answers, its log lines, and the Live,
// Empty and Destroyed states.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { tempDir, logFiles, readLines, runChild, childResults, readCallRecord } = require('./helpers');

// Runs one scenario of fixtures/room.js; returns its results, the engine
// calls (all of them, and by case) and the add-on log.
function runRoom(scenario, { env = {}, nodeArgs = [], extra = [] } = {}) {
  const dir = tempDir(`room-${scenario}`);
  const record = path.join(dir, 'engine-calls.txt');
  fs.writeFileSync(record, '');
  const r = runChild('room.js', [scenario, dir, ...extra], {
    engineDouble: true, nodeArgs, env: { VEXO_ENGINE_DOUBLE_RECORD: record, ...env },
  });
  const { all, calls } = readCallRecord(record);
  const log = logFiles(dir).map((f) => readLines(f)).flat();
  return { r, results: childResults(r.stdout), all, calls, log };
}

// The child ended by itself, without being killed, and cleanly.
function assertExited(run) {
  assert.strictEqual(run.r.signal, null, 'the child had to be killed: something kept Node running');
  assert.strictEqual(run.r.status, 0, run.r.stderr);
}

test('method cases on a Live room', async (t) => {
  const run = runRoom('methods');
  assertExited(run);
  assert.strictEqual(run.results.live, true);
  const ok = (value) => ({ value, error: null });
  const cases = [
    // [case, answer, engine calls]
    ['room id', ok('r1'), []],
    ['join', ok(61), ['joinRoom token=secret-token uid=me extra= profile=0 publish=1 audio=1 video=0 fps=15 w=640 h=360']],
    // The JavaScript error replaces the answer; the engine is still called,
    // with everything read after the missing key as 0 or empty.
    ['join without remote config', { error: 'remote_video_config is not an object' },
      ['joinRoom token=secret-token uid= extra= profile=0 publish=1 audio=1 video=0 fps=0 w=0 h=0']],
    ['join string user', ok(-1), []],
    ['join null config', ok(-1), []],
    ['join function config', ok(61), ['joinRoom token=t uid=me extra= profile=0 publish=1 audio=1 video=0 fps=15 w=640 h=360']],
    ['leave', ok(0), ['leaveRoom']],
    ['visibility', ok(0), ['setUserVisibility 0']],
    ['visibility number', ok(-1), []],
    ['av sync', ok(0), ['setMultiDeviceAVSync audio-user']],
    ['av sync number', ok(-1), []],
    ['token', ok(0), ['updateToken new-token']],
    ['token missing', ok(-1), []],
    ['remote video config', ok(0), ['setRemoteVideoConfig u 30 1280 720']],
    ['remote video config string', ok(-1), []],
    // Streams take the media type as given; screens and subscriptions map
    // anything but 2 and 3 to 1.
    ['publish 0', ok(0), ['publishStream 0']],
    ['unpublish 3', ok(0), ['unpublishStream 3']],
    ['publish screen 0', ok(0), ['publishScreen 1']],
    ['unpublish screen 2', ok(0), ['unpublishScreen 2']],
    ['publish string', ok(-1), []],
    ['subscribe 5', ok(0), ['subscribeStream u 1']],
    ['unsubscribe 3', ok(0), ['unsubscribeStream u 3']],
    ['subscribe screen -1', ok(0), ['subscribeScreen u 1']],
    ['unsubscribe screen 2', ok(0), ['unsubscribeScreen u 2']],
    ['subscribe number user', ok(-1), []],
    ['pause', ok(0), ['pauseAllSubscribedStream 2']],
    ['resume', ok(0), ['resumeAllSubscribedStream 1']],
    ['pause missing', ok(-1), []],
    // The user message's id is only logged; the other sends answer theirs.
    ['user message', ok(0), ['sendUserMessage u hello 1']],
    ['user message no config', ok(-1), []],
    ['user binary', ok(62), ['sendUserBinaryMessage u 3 010002 0']],
    ['user binary int16 view', ok(62), ['sendUserBinaryMessage u 4 0201ffff 2']],
    ['user binary shorter', ok(62), ['sendUserBinaryMessage u 2 0708 0']],
    ['user binary too long', ok(-1), []],
    ['user binary negative', ok(-1), []],
    ['user binary plain array', ok(-1), []],
    ['room message', ok(63), ['sendRoomMessage hi all']],
    ['room message number', ok(-1), []],
    ['room binary', ok(64), ['sendRoomBinaryMessage 3 610062']],
    ['room binary view', ok(64), ['sendRoomBinaryMessage 6 343536373839']],
    ['room binary too long', ok(-1), []],
    ['room binary empty', ok(64), ['sendRoomBinaryMessage 0 ']],
    ['room binary data view', ok(-1), []],
    ['forward none', ok(-1), ['startForwardStreamToRooms 0']],
    ['forward three', ok(65), ['startForwardStreamToRooms 3 a/ta b/tb c/tc']],
    ['forward not an array', { error: 'forward_stream_dests is not an array' }, ['startForwardStreamToRooms 0']],
    ['forward missing token', { error: 'A string was expected' }, ['updateForwardStreamToRooms 2 a/ /']],
    ['forward update', ok(66), ['updateForwardStreamToRooms 1 d/td']],
    ['forward string', ok(-1), []],
    ['forward stop', ok(0), ['stopForwardStreamToRooms']],
    ['forward pause', ok(0), ['pauseForwardStreamToAllRooms']],
    ['forward resume', ok(0), ['resumeForwardStreamToAllRooms']],
    ['range enable', ok(0), ['getRangeAudio', 'enableRangeAudio 1']],
    ['range enable number', ok(-1), ['getRangeAudio']],
    ['receive range', ok(71), ['getRangeAudio', 'updateReceiveRange 10 50']],
    ['receive range missing max', { error: 'A number was expected' }, ['getRangeAudio', 'updateReceiveRange 0 0']],
    ['range position', ok(72), ['getRangeAudio', 'rangeUpdatePosition 1 -2 3']],
    ['range observer', ok(0), ['getRangeAudio', 'registerRangeAudioObserver set']],
    // 0.1 reaches the engine as the nearest 32-bit float.
    ['attenuation', ok(73), ['getRangeAudio', 'setAttenuationModel 2 0.100000001']],
    ['attenuation string', ok(-1), ['getRangeAudio']],
    ['spatial enable', ok(0), ['getSpatialAudio', 'enableSpatialAudio 0']],
    ['spatial position', ok(74), ['getSpatialAudio', 'spatialUpdatePosition 4 5 6']],
    ['orientation', ok(75), ['getSpatialAudio', 'updateSelfOrientation 0.100000001 0 0 0 1 0 0 0 1']],
    ['orientation missing up', { error: 'up is not an object' }, ['getSpatialAudio', 'updateSelfOrientation 0 0 0 0 0 0 0 0 0']],
    ['orientation number', ok(-1), ['getSpatialAudio']],
    ['remote orientation', ok(0), ['getSpatialAudio', 'disableRemoteOrientation']],
  ];
  for (const [name, answer, calls] of cases) {
    await t.test(name, () => {
      const got = run.results[name];
      if (answer.error !== undefined && answer.value === undefined) {
        assert.strictEqual(got.error, answer.error);
      } else {
        assert.deepStrictEqual(got, answer);
      }
      assert.deepStrictEqual(run.calls[name], calls);
    });
  }
  await t.test('destroy twice, then Destroyed', () => {
    assert.strictEqual(run.results.destroy, 0);
    assert.deepStrictEqual(run.calls.destroy, ['destroy r1']);
    assert.strictEqual(run.results['destroy again'], -1);
    assert.deepStrictEqual(run.calls['destroy again'], []);
    assert.strictEqual(run.results['room id after destroy'], '');
    for (const [method, value] of Object.entries(run.results['after destroy'])) {
      assert.strictEqual(value, method === 'getRoomId' ? '' : -1, method);
    }
    // Not even the range or spatial interface is asked for.
    assert.deepStrictEqual(run.calls['after destroy'], []);
  });
});

test('log lines of the room methods', () => {
  const run = runRoom('methods');
  assertExited(run);
  const text = run.log.join('\n');
  // The token is never written; the join line shows its settings in order.
  assert.doesNotMatch(text, /secret-token/);
  assert.match(text, /joinRoom\(\d+\), token: \*{6}, uid: me extraInfo:  room profile =0 is_auto_subscribe_audio = 1 is_auto_subscribe_video=0 is_auto_publish = 1 framerate=15 resolution_height=360 resolution_width=640$/m);
  // Message contents are not logged: their length in octets is.
  assert.doesNotMatch(text, /hello|hi all/);
  assert.match(text, /\+sendUserMessage\(\d+\) uid=u messgae=5 config=1$/m);
  assert.match(text, /-sendUserMessage\(\d+\), res: 9007199254740993 $/m);
  assert.match(text, /\+sendRoomMessage\(\d+\) message=6 $/m);
  assert.match(text, /\+sendRoomBinaryMessage\(\d+\) size=3 message=3 $/m);
  assert.match(text, /updateReceiveRange\(\d+\) param is not valid min: 10 max: 50$/m);
  // The range and spatial pairs: the same entry, argument and exit lines,
  // but for the spatial position's exit line, which has no "ret:".
  assert.match(text, /enableRangeAudio\(\d+\)  enable: 1 ret: 0$/m);
  assert.match(text, /enableRangeAudio\(\d+\)  enable: 0 ret: -1$/m);
  assert.match(text, /enableRangeAudio\(\d+\) param is not valid$/m);
  assert.match(text, /enableSpatialAudio\(\d+\)  enable: 0 ret: 0$/m);
  assert.match(text, /\+updateRangePosition\(\d+\)$/m);
  assert.match(text, /updateRangePosition\(\d+\) param is not valid x: 1 y: -2 z: 3$/m);
  assert.match(text, /updateRangePosition\(\d+\)  ret: 72$/m);
  assert.match(text, /updateSpatialPosition\(\d+\) param is not valid x: 4 y: 5 z: 6$/m);
  assert.match(text, /updateSpatialPosition\(\d+\)  74$/m);
  // The forward pair's exit lines end in two spaces and in one.
  assert.match(text, /-startForwardStreamToRooms\(\d+\), ret: 65  $/m);
  assert.match(text, /-updateForwardStreamToRooms\(\d+\), ret: 66 $/m);
  assert.match(text, /startForwardStreamToRooms\(\d+\) param is not valid$/m);
  assert.match(text, /-publishScreen\(\d+\) ret: 0$/m);
  assert.match(text, /\+publishScreen\(\d+\) mediatype: 0$/m);
  assert.match(text, /\+subscribeStream\(\d+\) user_id: u mediatype: 5$/m);
  assert.match(text, /joinRoom\(\d+\), Param Invalid$/m);
  assert.match(text, /updateToken\(\d+\), Param is invalid$/m);
  assert.match(text, /sendRoomBinaryMessage\(\d+\) param is not valid$/m);
  assert.match(text, /setMultiDeviceAVSync\(\d+\), Param is invalid ret=0 audio_user_id=audio-user$/m);
  assert.match(text, /-pauseAllSubscribedStream\(\d+\), ret: -1 controlType = -1$/m);
  assert.match(text, /updateSelfOrientation\(\d+\) forward-x: 0\.100000 forward-y: 0\.000000 forward-z: 0\.000000$/m);
  assert.match(text, /\+getRoomId\(\d+$/m);
  assert.match(text, /\+destroy\(\d+$/m);
  assert.match(text, /-destroy\(\d+\), ret: 0 $/m);
  assert.match(text, /destroy\(\d+\), m_pRtcRoom is nullptr$/m);
  assert.match(text, /\+VexoRTCRoom\(\d+$/m);
  assert.match(text, /VexoRTCRoom\(\d+\),  ret: 0$/m);
});

test('rooms without an engine room stay Empty and make no thread-safe function', () => {
  const run = runRoom('empty');
  assertExited(run);
  // Before any engine: the room cannot reach one.
  assert.deepStrictEqual(run.results.early, { callback: false, id: '' });
  for (const name of ['number', 'no callback', 'refused']) {
    const got = run.results[name];
    assert.strictEqual(got.callback, false, name);
    assert.strictEqual(got.id, '', name);
    assert.strictEqual(got.destroy, -1, name);
    for (const [method, value] of Object.entries(got.methods)) {
      assert.strictEqual(value, method === 'getRoomId' ? '' : -1, `${name} ${method}`);
    }
  }
  // Only the refused id reached the engine; nothing else was asked of it.
  assert.deepStrictEqual(run.all.filter((l) => /Room|Range|Spatial/.test(l)), ['createRTCRoom refused']);
  assert.strictEqual(run.results['live rooms'], 0);
  const text = run.log.join('\n');
  assert.match(text, /VexoRTCRoom\(\d+\), Param Invalid$/m);
  assert.match(text, /VexoRTCRoom\(\d+\),  ret: -1$/m);
});

test('range and spatial methods without the interface answer -1 after asking for it', async (t) => {
  for (const [env, method, warning] of [
    [{ VEXO_ENGINE_DOUBLE_NO_RANGE_AUDIO: '1' }, 'range enable', /enableRangeAudio\(\d+\), iRangeAudioPtr is nullptr$/m],
    [{ VEXO_ENGINE_DOUBLE_NO_SPATIAL_AUDIO: '1' }, 'orientation', /updateSelfOrientation\(\d+\), iSpatialAudio is nullptr$/m],
  ]) {
    await t.test(method, () => {
      const run = runRoom('methods', { env });
      assertExited(run);
      assert.deepStrictEqual(run.results[method], { value: -1, error: null });
      assert.strictEqual(run.calls[method].length, 1);
      assert.match(run.log.join('\n'), warning);
    });
  }
});

test('events raised before destroy arrive after it; then Node exits by itself', () => {
  const run = runRoom('destroyed');
  assertExited(run);
  assert.strictEqual(run.results.destroy, 0);
  assert.deepStrictEqual(run.results['after destroy'], { before: 0, live: 0, handler: true });
  assert.deepStrictEqual(run.results.events, ['onTokenWillExpire', 'onUserLeave']);
  assert.deepStrictEqual(run.calls.destroy, ['destroy r1']);
});

test('a collected Live room keeps delivering until destroyDAREvuro ends it', () => {
  const run = runRoom('collected', { nodeArgs: ['--expose-gc'] });
  assertExited(run);
  assert.match(run.r.stdout, /^VexoRTCRoom destructure$/m);
  assert.strictEqual(run.results['live rooms'], 1);
  assert.deepStrictEqual(run.results.events, ['onRoomStateChanged']);
  // The room goes before the engine.
  assert.deepStrictEqual(run.calls.engine, ['destroy lost', 'destroyDAREvuro']);
  assert.strictEqual(run.results['live rooms after'], 0);
});

test('destroyDAREvuro first ends the live rooms, which then answer as Destroyed', () => {
  const run = runRoom('engineFirst');
  assertExited(run);
  assert.deepStrictEqual(run.calls.engine, ['destroy r1', 'destroyDAREvuro']);
  const after = run.results.after;
  assert.strictEqual(after.id, '');
  assert.strictEqual(after.destroy, -1);
  for (const [method, value] of Object.entries(after.methods)) {
    assert.strictEqual(value, method === 'getRoomId' ? '' : -1, method);
  }
  assert.deepStrictEqual(run.calls.after, []);
});

test('refused hand-overs drop their events and show the status in the exit line', () => {
  const run = runRoom('refused');
  assertExited(run);
  assert.deepStrictEqual(run.results.events, ['onUserLeave']);
  assert.strictEqual(run.results.closures, 0);
  const text = run.log.join('\n');
  // napi_closing is 16.
  assert.match(text, /-onTokenWillExpire\(\d+\), status: 16$/m);
  assert.match(text, /-onNetworkQuality\(\d+\) status:16$/m);
  assert.match(text, /-onUserLeave\(\d+\), status: 0$/m);
  assert.doesNotMatch(text, /onTokenWillExpire, \+callback/);
});
