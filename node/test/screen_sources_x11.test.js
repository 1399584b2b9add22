'use strict';
// The screen source methods with the framework's own engine on a private X
// server: the test client's windows appear as entries, and their
// thumbnails and icons, decoded from base64 PNG, show the windows' colours.
const test = require('node:test');
const assert = require('node:assert');
const { runChild, tempDir } = require('./helpers');
const { decodePng } = require('./png');
const { startX11 } = require('./x11');

// The colour at (x, y) of a decoded picture.
function pixel(picture, x, y) {
  const at = (y * picture.width + x) * 4;
  return [...picture.rgba.subarray(at, at + 3)];
}

test('windows of known colours: entries, thumbnails, icons and a capture from an entry', { timeout: 120000 }, async () => {
  const x11 = await startX11(['talvik-red:ff0000:40:30:320:200', 'talvik-blue:0000ff:500:300:200:160']);
  let run;
  try {
    run = runChild('screen_sources_real.js', [tempDir('x11'), 'talvik-red', 'talvik-blue'],
      { env: { DISPLAY: x11.display } });
  } finally {
    x11.stop();
  }
  assert.strictEqual(run.status, 0, run.stderr);
  const { list, windows, screenThumbnail, capture } = JSON.parse(run.stdout.split('\n').find((l) => l.startsWith('{')));
  const red = list.find((e) => e.source_name === 'talvik-red');
  assert.ok(red, `no entry for the red window in ${JSON.stringify(list)}`);
  assert.strictEqual(red.type, 1);
  assert.strictEqual(red.source_id, x11.ids['talvik-red']);
  assert.strictEqual(red.application, 'talvik-red');
  assert.ok(red.pid > 0);
  assert.deepStrictEqual([red.x, red.y, red.width, red.height], [40, 30, 320, 200]);
  // The region twice.
  assert.deepStrictEqual(red.region_rect, { x: red.x, y: red.y, width: red.width, height: red.height });
  assert.ok(list.some((e) => e.type === 2 && e.primaryMonitor), 'no primary screen entry');

  for (const [name, colour] of [['talvik-red', [255, 0, 0]], ['talvik-blue', [0, 0, 255]]]) {
    const { thumbnail, small, icon } = windows[name];
    assert.deepStrictEqual(Object.keys(thumbnail), ['data', 'width', 'height'], name);
    const picture = decodePng(thumbnail.data);
    assert.deepStrictEqual([picture.width, picture.height], [thumbnail.width, thumbnail.height]);
    assert.deepStrictEqual(pixel(picture, picture.width >> 1, picture.height >> 1), colour, name);
    // The picture's own size, within the maxima asked for.
    assert.ok(small.width <= 50 && small.height <= 50 && small.width > 0, JSON.stringify(small));
    assert.deepStrictEqual(Object.keys(icon), ['data', 'width', 'height'], name);
    const iconPicture = decodePng(icon.data);
    assert.deepStrictEqual([iconPicture.width, iconPicture.height], [icon.width, icon.height]);
    assert.deepStrictEqual(pixel(iconPicture, 1, 1), colour, `${name} icon`);
  }
  assert.ok(screenThumbnail && screenThumbnail.width > 0, JSON.stringify(screenThumbnail));
  const screenPicture = decodePng(screenThumbnail.data);
  assert.ok(screenPicture.width <= 320 && screenPicture.height <= 180);

  // A capture started from the red window's list entry runs: the screen
  // video device reports started (1), and stopped (2) after the stop.
  assert.strictEqual(capture.started, 0);
  assert.strictEqual(capture.stopped, 0);
  const screenStates = capture.states.filter((e) => e.device_id === 'screen_capture_video')
    .map((e) => [e.device_type, e.device_state, e.device_error]);
  assert.deepStrictEqual(screenStates, [[2, 1, 0], [2, 2, 0]], JSON.stringify(capture.states));
  // Its frames reach the local screen frame observer: the red window's
  // 320 x 200 pixels, red at the centre (limited-range luma of pure red
  // is 81 or 82).
  assert.ok(capture.screenFrame, 'no onLocalScreenFrame during the capture');
  assert.deepStrictEqual([capture.screenFrame.width, capture.screenFrame.height], [320, 200]);
  assert.ok(Math.abs(capture.screenFrame.centreY - 82) <= 2, JSON.stringify(capture.screenFrame));
});
