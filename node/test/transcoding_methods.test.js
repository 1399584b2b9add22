'use strict';
// Live transcoding: what the parameter object holds when it reaches the
// engine stand-in, results, pending errors, log lines and the
// "onStreamMixingEvent" event.
const path = require('path');
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, runChild, tempDir, logFiles, readLines, testFamilyExits, checkFamilyCases, runBridgeEvents } = require('./helpers');

const run = runFamily('transcoding');

testFamilyExits(run);

const target = 'param room=room-1 user=host url=rtmp://push.test/live/1 audio=48000,2,64,1 video=1280,720,30,60,2000,3,1';
const region = (i, local) => `region u${i} r${i} 0.25 ${['0', '0.100000001', '0.200000003', '0.300000012'][i]} 0.5 0.5 1 ${i} local=${local} screen=0 0 1 type=0 data=null 0x0`;

test('results, parameter objects and pending errors', async (t) => {
  const cases = [
    // [case, result (undefined when an error is thrown), engine calls, error]
    ['no engine', -1, [], null],
    ['stop no engine', -1, [], null],
    // Bitrates unscaled; regions of type 0 without picture.
    ['start', 0, ['startLiveTranscoding t1 observer', target, 'layout bg=#102030 app=app-data regions=2',
      region(0, 1), region(1, 0)], null],
    ['start number task', -1, [], null],
    ['start missing object', -1, [], null],
    ['start empty regions', 0, ['startLiveTranscoding t2 observer', target, 'layout bg=#102030 app=app-data regions=0'], null],
    ['start without regions', undefined, ['startLiveTranscoding t3 observer', target, 'layout bg=#102030 app=app-data regions=0'], /array was expected/i],
    // The texts are all read before the values: the failure in the first
    // pass leaves every value of the second pass at 0, the first region's
    // too.
    ['start region without id', undefined, ['startLiveTranscoding t4 observer', target, 'layout bg=#102030 app=app-data regions=3',
      'region u0 r0 0 0 0 0 0 0 local=0 screen=0 0 0 type=0 data=null 0x0',
      'region   0 0 0 0 0 0 local=0 screen=0 0 0 type=0 data=null 0x0',
      'region   0 0 0 0 0 0 local=0 screen=0 0 0 type=0 data=null 0x0'], /A string was expected/],
    // No observer for an update.
    ['update', 0, ['updateLiveTranscoding t1', target, 'layout bg=#102030 app=app-data regions=1', region(3, 0)], null],
    // The failed task id comes first: everything after it reads empty.
    ['update number task', undefined, ['updateLiveTranscoding ', 'param room= user= url= audio=0,0,0,0 video=0,0,0,0,0,0,0',
      'layout bg= app= regions=0'], /A string was expected/],
    ['update missing object', -1, [], null],
    ['stop', 0, ['stopLiveTranscoding t1'], null],
    ['stop number task', undefined, ['stopLiveTranscoding '], /A string was expected/],
  ];
  await checkFamilyCases(t, run, cases);
});

test('log lines', () => {
  const text = run.log.join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] startLiveTranscoding\(\d+\), Param is invalid, task_id$/m);
  assert.match(text, /\[I\] \[tid: \d+\] startLiveTranscoding\(\d+\), Param is invalid, paras$/m);
  assert.match(text, /\[I\] \[tid: \d+\] updateLiveTranscoding\(\d+\), Param is invalid$/m);
  assert.match(text, /\[I\] \[tid: \d+\] region bg: #102030$/m);
  assert.match(text, /\[I\] \[tid: \d+\] stopLiveTranscoding\(\d+\), m_pDarEvuro is nullptr$/m);
});

test('onStreamMixingEvent: unsigned values, key order, null task id', () => {
  const calls = [['onStreamMixingEvent', 2, 't1', 0, 1], ['onStreamMixingEvent', 2147483648, null, 2147483648, 4294967295]];
  const { events, log } = runBridgeEvents('transcoding-events', calls);
  assert.strictEqual(JSON.stringify(events), JSON.stringify([
    { Type: 'onStreamMixingEvent', Object: { event: 2, task_id: 't1', error: 0, mix_type: 1 } },
    { Type: 'onStreamMixingEvent', Object: { event: 2147483648, task_id: '', error: 2147483648, mix_type: 4294967295 } },
  ]));
  assert.match(log, /\[D\] \[tid: \d+\] onStreamMixingEvent, \+callback\n.*\[D\] .*\[onStreamMixingEvent\], -callback$/m);
});
