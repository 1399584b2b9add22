'use strict';
// Login and messages outside rooms: the methods against the engine
// stand-in, and their events from the fake engine thread.
const fs = require('fs');
const path = require('path');
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, runChild, tempDir, logFiles, readLines, testFamilyExits, runBridgeEvents } = require('./helpers');

const run = runFamily('messaging');

testFamilyExits(run);

test('results and engine calls', async (t) => {
  const cases = [
    // [case, result, engine calls]
    ['no engine', -1, []],
    ['send no engine', -1, []],
    ['login', 91, ['login secret-token-1 u1']],
    ['login number uid', -1, []],
    ['logout', 0, ['logout']],
    ['token', 0, ['updateLoginToken secret-token-2']],
    ['token missing', -1, []],
    ['server params', 0, ['setServerParams secret-signature https://app.test/msg']],
    ['server params number url', -1, []],
    ['peer', 0, ['getPeerOnlineStatus u2']],
    ['peer number', -1, []],
    ['text', 92, ['sendUserMessageOutsideRoom u2 secret message text 1']],
    ['text string config', -1, []],
    ['binary uint8', 93, ['sendUserBinaryMessageOutsideRoom u2 4:01020304 0']],
    ['binary first two', 93, ['sendUserBinaryMessageOutsideRoom u2 2:0102 2']],
    ['binary view', 93, ['sendUserBinaryMessageOutsideRoom u2 4:090a0b0c 0']],
    ['binary int32', 93, ['sendUserBinaryMessageOutsideRoom u2 8:01000000ffffffff 0']],
    // The engine is never asked to read beyond the view.
    ['binary too long', -1, []],
    ['binary view too long', -1, []],
    ['binary negative', -1, []],
    ['binary array', -1, []],
    ['binary missing config', -1, []],
    // -(2^40) - 94: low 32 bits as a signed value.
    ['server text', -94, ['sendServerMessage secret server text']],
    ['server text number', -1, []],
    ['server binary', 95, ['sendServerBinaryMessage 3:410042']],
    ['server binary empty', 95, ['sendServerBinaryMessage 0:']],
    ['server binary too long', -1, []],
    ['server binary array', -1, []],
    ['server binary dataview', -1, []],
  ];
  for (const [name, result, calls] of cases) {
    await t.test(name, () => {
      assert.deepStrictEqual(run.calls[name], calls);
      assert.deepStrictEqual(run.results[name], { value: result, error: null });
    });
  }
});

test('log lines: the message length instead of its text, no token or signature', () => {
  const text = run.log.join('\n');
  for (const line of [
    /\[I\] \[tid: \d+\] login\(\d+\), m_pDarEvuro is nullptr$/m,
    /\[I\] \[tid: \d+\] login\(\d+\), Param is invalid$/m,
    /\[I\] \[tid: \d+\] sendUserBinaryMessageOutsideRoom\(\d+\), Param is invalid$/m,
    /\[I\] \[tid: \d+\] sendServerBinaryMessage\(\d+\), Param is invalid$/m,
    /sendUserMessageOutsideRoom\(\d+\), message: 19 octets$/m,
    /-login\(\d+\)$/m,
    /-logout\(\d+\)$/m,
    /-sendUserMessageOutsideRoom\(\d+\), ret: 92$/m,
    /-sendUserBinaryMessageOutsideRoom\(\d+\), ret: -1$/m,
  ]) assert.match(text, line);
  // These write no exit line.
  assert.doesNotMatch(text, /-(updateLoginToken|setServerParams|getPeerOnlineStatus|sendServerMessage|sendServerBinaryMessage)\(/);
  assert.doesNotMatch(text, /secret/);
  // A refused text message logs no message line.
  assert.strictEqual((text.match(/message: \d+ octets/g) || []).length, 1);
});

// The events, from the fake engine thread of the test build.
const runEvents = (calls) => runBridgeEvents('messaging-events', calls);

test('events: Type, Object keys in order, texts and octets', () => {
  const cases = [
    [['onLoginResult', 'u1', -1000, 35], { Type: 'onLoginResult', Object: { uid: 'u1', error_code: -1000, elapsed: 35 } }],
    [['onLoginResult', null, 0, 0], { Type: 'onLoginResult', Object: { uid: '', error_code: 0, elapsed: 0 } }],
    // No "Object".
    [['onLogout'], { Type: 'onLogout' }],
    [['onServerParamsSetResult', 200], { Type: 'onServerParamsSetResult', Object: { error: 200 } }],
    [['onGetPeerOnlineStatus', 'u2', 1], { Type: 'onGetPeerOnlineStatus', Object: { peer_user_id: 'u2', status: 1 } }],
    [['onGetPeerOnlineStatus', null, 0], { Type: 'onGetPeerOnlineStatus', Object: { peer_user_id: '', status: 0 } }],
    [['onUserMessageReceivedOutsideRoom', 'u3', 'héllo'], { Type: 'onUserMessageReceivedOutsideRoom', Object: { uid: 'u3', message: 'héllo' } }],
    [['onUserMessageReceivedOutsideRoom', null, null], { Type: 'onUserMessageReceivedOutsideRoom', Object: { uid: '', message: '' } }],
    // "A", zero, "B" arrive whole.
    [['onUserBinaryMessageReceivedOutsideRoom', 'u4', 3, '410042'], { Type: 'onUserBinaryMessageReceivedOutsideRoom', Object: { uid: 'u4', message: 'A\u0000B' } }],
    [['onUserBinaryMessageReceivedOutsideRoom', 'u4', 2, '0041'], { Type: 'onUserBinaryMessageReceivedOutsideRoom', Object: { uid: 'u4', message: '\u0000A' } }],
    [['onUserBinaryMessageReceivedOutsideRoom', 'u4', 0, ''], { Type: 'onUserBinaryMessageReceivedOutsideRoom', Object: { uid: 'u4', message: '' } }],
    [['onUserBinaryMessageReceivedOutsideRoom', 'u4', -3, '4142'], { Type: 'onUserBinaryMessageReceivedOutsideRoom', Object: { uid: 'u4', message: '' } }],
    [['onUserBinaryMessageReceivedOutsideRoom', 'u4', 5, null], { Type: 'onUserBinaryMessageReceivedOutsideRoom', Object: { uid: 'u4', message: '' } }],
    // 2^53 + 1 arrives as 2^53; a negative id as a negative number.
    [['onUserMessageSendResultOutsideRoom', `${2n ** 53n + 1n}n`, 0], { Type: 'onUserMessageSendResultOutsideRoom', Object: { msgid: 2 ** 53, error: 0 } }],
    [['onUserMessageSendResultOutsideRoom', `${2n ** 64n - 5n}n`, 104], { Type: 'onUserMessageSendResultOutsideRoom', Object: { msgid: -5, error: 104 } }],
    [['onServerMessageSendResult', '7n', 200, '6f6b00ff', 4], { Type: 'onServerMessageSendResult', Object: { msgid: 7, error: 200, message: 'ok' } }],
    // Within its length.
    [['onServerMessageSendResult', '8n', 0, '6f6b', 1], { Type: 'onServerMessageSendResult', Object: { msgid: 8, error: 0, message: 'o' } }],
    [['onServerMessageSendResult', '9n', 0, null, 4], { Type: 'onServerMessageSendResult', Object: { msgid: 9, error: 0, message: '' } }],
  ];
  const { events, log } = runEvents(cases.map(([call]) => call));
  assert.strictEqual(events.length, cases.length);
  cases.forEach(([call, expected], i) => {
    // JSON text keeps the key order, so this compares it too.
    assert.strictEqual(JSON.stringify(events[i]), JSON.stringify(expected), JSON.stringify(call));
  });
  for (const line of [
    /\[I\] \[tid: \d+\] \+onLoginResult\(\d+\) uid:u1 error_code=-1000 lapsed = 35$/m,
    /-onLoginResult\(\d+\)$/m,
    /onLogout, \+callback\n.*onLogout, -callback$/m,
    /onServerParamsSetResult: error 200, -callback$/m,
    /onGetPeeronlineStatus, \+callback$/m,
    /-onUserBinaryMessageReceivedOutsideRoom\(\d+\)$/m,
    /onServerMessageSendResult, -callback$/m,
  ]) assert.match(log, line);
  // Received messages stay out of the log.
  assert.doesNotMatch(log, /héllo/);
});
