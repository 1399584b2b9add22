'use strict';
// The video capture, mirror, camera and encoder configuration methods: what
// each JavaScript call hands to the engine stand-in, its result, the pending
// JavaScript error of an absent property, and the log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits } = require('./helpers');

const run = runFamily('video');

testFamilyExits(run, { create: true });

test('results, engine calls and pending errors', async (t) => {
  const layer = (w, h) => `[${w} ${h} 15 800 2]`;
  const number = /A number was expected/;
  const cases = [
    // [case, result, engine calls, pending error or null]
    ['no engine', -1, [], null],
    ['encoder no engine', -1, [], null],
    ['start', 0, ['startVideoCapture'], null],
    ['stop', 0, ['stopVideoCapture'], null],
    ['encoder one', 0, [`setVideoEncoderConfig 1 ${layer(1280, 720)}`], null],
    ['encoder fractions', 0, ['setVideoEncoderConfig 1 [640 360 30 -1 0]'], null],
    // All five reach the engine, which refuses more than four.
    ['encoder five', -1, ['setVideoEncoderConfig 5 ' + [[1920, 1080], [1280, 720], [960, 540],
      [640, 360], [320, 180]].map(([w, h]) => layer(w, h)).join(' ')], null],
    ['encoder empty', -1, [], null],
    ['encoder object', -1, [], null],
    ['encoder missing', -1, [], null],
    ['encoder missing key', 0, ['setVideoEncoderConfig 1 [640 360 0 0 0]'], number],
    ['encoder element number', 0, ['setVideoEncoderConfig 1 [0 0 0 0 0]'], number],
    ['max', 11, ['setMaxVideoEncoderConfig 1920 1080 15 800 2'], null],
    ['max function', 11, ['setMaxVideoEncoderConfig 640 360 15 800 2'], null],
    ['max array of layers', -1, [], null],
    ['screen', 12, ['setScreenVideoEncoderConfig 2560 1440 15 800 2'], null],
    ['screen missing', -1, [], null],
    ['capture', 13, ['setVideoCaptureConfig 1 1280 720 30'], null],
    ['capture missing key', 13, ['setVideoCaptureConfig 1 0 0 0'], number],
    ['capture string', -1, [], null],
    ['mirror 0', 0, ['setLocalVideoMirrorType 0'], null],
    ['mirror 1', 0, ['setLocalVideoMirrorType 1'], null],
    ['mirror 2', 0, [], null],
    ['mirror 3', 0, ['setLocalVideoMirrorType 3'], null],
    ['mirror boolean', -1, [], null],
    ['camera 0', 0, ['switchCamera 1'], null],
    ['camera 1', 0, ['switchCamera 0'], null],
    ['camera 7', 0, ['switchCamera 0'], null],
    ['camera string', -1, [], null],
  ];
  for (const [name, result, calls, error] of cases) {
    await t.test(name, () => {
      assert.deepStrictEqual(run.calls[name], calls);
      if (error) {
        // The thrown error replaces the result, which the exit line shows.
        assert.match(run.results[name].error, error);
        assert.strictEqual(run.results[name].value, undefined);
      } else {
        assert.strictEqual(run.results[name].error, null);
        assert.strictEqual(run.results[name].value, result);
      }
    });
  }
});

test('invalid arguments and further lines', async (t) => {
  const text = run.log.join('\n');
  const lines = [
    /\[I\] \[tid: \d+\] startVideoCapture\(\d+\), m_pDarEvuro is nullptr$/m,
    /\[E\] \[tid: \d+\] Param Invalid: setVideoEncoderConfig\(\d+\)$/m,
    /\[W\] \[tid: \d+\] setVideoEncoderConfig\(\d+\), ProfileCount is zero$/m,
    /\[I\] \[tid: \d+\] setMaxVideoEncoderConfig\(\d+\) param is not valid$/m,
    /\[I\] \[tid: \d+\] setScreenVideoEncoderConfig\(\d+\) param is not valid$/m,
    /\[I\] \[tid: \d+\] setVideoCaptureConfig\(\d+\) param is not valid$/m,
    /\[I\] \[tid: \d+\] setLocalVideoMirrorType\(\d+\), Param is invalid$/m,
    /\[I\] \[tid: \d+\] switchCamera\(\d+\) param is not valid$/m,
    // The mirror line shows the value even when nothing is handed over.
    /setLocalVideoMirrorType\(\d+\), enable: 2$/m,
    /switchCamera\(\d+\), switch camera: 0$/m,
    // Three members write their exit line without a comma.
    /-setMaxVideoEncoderConfig\(\d+\) ret: 11$/m,
    /-setScreenVideoEncoderConfig\(\d+\) ret: -1$/m,
    /-setVideoCaptureConfig\(\d+\) ret: 13$/m,
    /-setVideoEncoderConfig\(\d+\), ret: -1$/m,
    // The engine's answer to a call with a pending error is still logged.
    /-setVideoCaptureConfig\(\d+\) ret: 13\n.*\+setVideoCaptureConfig\(\d+\)\n.*-setVideoCaptureConfig\(\d+\) ret: 13$/m,
  ];
  for (const line of lines) await t.test(String(line), () => assert.match(text, line));
});
