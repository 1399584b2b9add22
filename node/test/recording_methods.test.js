'use strict';
// Local recording, speech recognition and encryption: the methods against
// the engine stand-in, and the recording and speech recognition events
// from the fake engine thread.
const path = require('path');
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, runChild, tempDir, logFiles, readLines, testFamilyExits, checkFamilyCases, runBridgeEvents } = require('./helpers');

const run = runFamily('recording');

testFamilyExits(run);

test('results, engine calls and pending errors', async (t) => {
  const cases = [
    // [case, result (undefined when an error is thrown), engine calls, error]
    ['no engine', -1, [], null],
    ['asr stop no engine', -1, [], null],
    ['record', 101, ['startFileRecording 0 /tmp/rec-folder 1 2'], null],
    ['record string config', -1, [], null],
    ['record all wrong', -1, [], null],
    ['record string type', -1, [], null],
    ['record missing path', undefined, ['startFileRecording 0  0 1'], /A string was expected/],
    ['record stop', 0, ['stopFileRecording 1'], null],
    ['record stop string', -1, [], null],
    ['asr', 0, ['startASR app-1 u1 2 secret-asr-token secret-asr-key c1 handler'], null],
    ['asr empty', 0, ['startASR   0    handler'], null],
    ['asr missing token', undefined, ['startASR app-1 u1 1    handler'], /A string was expected/],
    ['asr string', -1, [], null],
    // Where no recognition engine runs, the engine's -1 is reported.
    ['asr stop', -1, ['stopASR'], null],
    ['encrypt', 0, [`setEncryptInfo 1 32 ${'k'.repeat(32)}`], null],
    ['encrypt two-octet character', 0, ['setEncryptInfo 2 17 secretkey-12345é'], null],
    ['encrypt number key', -1, [], null],
  ];
  await checkFamilyCases(t, run, cases);
});

test("startFileRecording's three outcome lines and its first failure only", () => {
  const text = run.log.join('\n');
  // The configuration as a string: 1 0 1, failed, the configuration's text.
  assert.match(text, /startFileRecording\(\d+\) {2}1 0 1 \n.*startFileRecording\(\d+\) {2}1 \n.*\[I\] \[tid: \d+\] startFileRecording\(\d+\), Param is invalid, reocdingConfig$/m);
  // All three wrong: only the stream index is reported.
  assert.match(text, /startFileRecording\(\d+\) {2}0 0 0 \n.*startFileRecording\(\d+\) {2}1 \n.*startFileRecording\(\d+\), {2}Param is invalid streamIndex\n.*-startFileRecording\(\d+\), ret: -1$/m);
  assert.match(text, /startFileRecording\(\d+\) {2}1 1 0 \n.*startFileRecording\(\d+\) {2}1 \n.*startFileRecording\(\d+\), recordingType$/m);
  // The folder is logged, as the recording's own line.
  assert.match(text, /startFileRecording\(\d+\) {2}1 1 1 \n.*startFileRecording\(\d+\) {2}0 \n.*startFileRecording: dir= \/tmp\/rec-folder {2}recodingType= 2 fileType= 1$/m);
  assert.match(text, /\[I\] \[tid: \d+\] startASR\(\d+\), Param is invalid$/m);
  assert.match(text, /\[I\] \[tid: \d+\] setEncryptInfo\(\d+\), Param is invalid$/m);
  // No token, secret key or encryption key.
  assert.doesNotMatch(text, /secret|kkkkkkkk/);
});

const runEvents = (calls) => runBridgeEvents('recording-events', calls);

test('events: recording state and progress, speech recognition', () => {
  const info = { file_path: '/tmp/rec/a.mp4', video_codec_type: 1, width: 640, height: 360 };
  const cases = [
    [['onRecordingStateUpdate', 0, 2, 0, info], { Type: 'onRecordingStateUpdate',
      Object: { type: 0, state: 2, error_code: 0, info } }],
    [['onRecordingStateUpdate', 1, 3, -5, { video_codec_type: 0, width: 0, height: 0 }], { Type: 'onRecordingStateUpdate',
      Object: { type: 1, state: 3, error_code: -5, info: { file_path: '', video_codec_type: 0, width: 0, height: 0 } } }],
    // "process", not "progress"; unsigned 64-bit values.
    [['onRecordingProgressUpdate', 0, { duration: '1500n', file_size: `${2n ** 64n - 1n}n` }, info], { Type: 'onRecordingProgressUpdate',
      Object: { type: 0, process: { duration: 1500, file_size: 2 ** 64 }, info } }],
    [['onASRSuccess'], { Type: 'onASRSuccess' }],
    [['onASRMessage', 'hello world'], { Type: 'onMessage', Object: { message: 'hello world' } }],
    [['onASRMessage', null], { Type: 'onMessage', Object: { message: '' } }],
    [['onASRError', -3, 'app id is empty'], { Type: 'onASRError', Object: { error_code: -3, error_message: 'app id is empty' } }],
    [['onASRError', 5, null], { Type: 'onASRError', Object: { error_code: 5, error_message: '' } }],
  ];
  const { events, log } = runEvents(cases.map(([call]) => call));
  assert.strictEqual(events.length, cases.length);
  cases.forEach(([call, expected], i) => {
    assert.strictEqual(JSON.stringify(events[i]), JSON.stringify(expected), JSON.stringify(call));
  });
  for (const line of [
    /\[D\] \[tid: \d+\] onRecordingStateUpdate, \+callback$/m,
    /\[D\] \[tid: \d+\] onRecordingProgressUpdate, \+callback\n.*\[D\] .*onRecordingProgressUpdate, \+callback \/tmp\/rec\/a\.mp4\n.*\[D\] .*\[onRecordingProgressUpdate\], -callback$/m,
    /onASRSuccess, \+callback\n.*onASRSuccess, -callback$/m,
    /-onSuccess\(\d+\)$/m,
    // The recognition error names itself onError in its handler's lines.
    /-onError\(\d+\)$/m,
    /onASRError, -callback$/m,
  ]) assert.match(log, line);
  assert.doesNotMatch(log, /not available: onASR/);
});
