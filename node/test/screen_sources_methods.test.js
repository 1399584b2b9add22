'use strict';
// The screen source methods against the engine stand-in: source entries,
// pictures as base64 PNG, releases and log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits } = require('./helpers');
const { decodePng } = require('./png');

const run = runFamily('screen_sources');

testFamilyExits(run);

test('source entries: keys in order, null texts as "", the region twice, the list released', () => {
  const list = run.results.list.value;
  assert.deepStrictEqual(run.calls.list, ['getScreenCaptureSourceList', 'release sources']);
  assert.strictEqual(list.length, 2);
  const keys = ['type', 'source_id', 'source_name', 'application', 'primaryMonitor', 'x', 'y',
    'width', 'height', 'pid', 'region_rect'];
  for (const entry of list) {
    assert.deepStrictEqual(Object.keys(entry), keys);
    assert.deepStrictEqual(Object.keys(entry.region_rect), ['x', 'y', 'width', 'height']);
  }
  assert.deepStrictEqual(list[0], {
    type: 2, source_id: 2 ** 40, source_name: 'Screen 1', application: '', primaryMonitor: true,
    x: 0, y: 0, width: 1920, height: 1080, pid: 0,
    region_rect: { x: 0, y: 0, width: 1920, height: 1080 },
  });
  assert.deepStrictEqual(list[1], {
    type: 1, source_id: -7, source_name: '', application: 'Editor', primaryMonitor: false,
    x: -10, y: 20, width: 640, height: 360, pid: 4242,
    region_rect: { x: -10, y: 20, width: 640, height: 360 },
  });
});

test('without sources: an empty array, the list still released', () => {
  const none = runFamily('screen_sources_none', { VEXO_ENGINE_DOUBLE_NO_SOURCES: '1' });
  assert.strictEqual(none.r.status, 0, none.r.stderr);
  assert.deepStrictEqual(none.results.list, { value: [], error: null });
  assert.deepStrictEqual(none.calls.list, ['getScreenCaptureSourceList', 'release sources']);
});

// The stand-in's 2 x 2 pictures: octets 0x10 * (pixel + 1) + channel, opaque.
const rgbaPixels = [0x10, 0x11, 0x12, 0xff, 0x20, 0x21, 0x22, 0xff, 0x30, 0x31, 0x32, 0xff,
  0x40, 0x41, 0x42, 0xff];
// ARGB frames hold blue, green, red, alpha.
const argbPixels = [0x12, 0x11, 0x10, 0xff, 0x22, 0x21, 0x20, 0xff, 0x32, 0x31, 0x30, 0xff,
  0x42, 0x41, 0x40, 0xff];

test('pictures, engine calls and frame releases', async (t) => {
  const cases = [
    // [case, engine calls, pixels (RGBA) or the "data" text, or {} for an empty object]
    ['thumbnail no engine', [], {}],
    ['icon no engine', [], {}],
    ['thumbnail rgba', ['getThumbnail 2 1 320 180', 'release frame 5'], rgbaPixels],
    ['thumbnail argb', ['getThumbnail 1 2 320 180', 'release frame 6'], argbPixels],
    ['thumbnail format 1', ['getThumbnail 1 3 320 180', 'release frame 1'], 'null'],
    // A picture that cannot be made is "null" as well.
    ['thumbnail short stride', ['getThumbnail 1 4 320 180', 'release frame 5'], 'null'],
    ['thumbnail none', ['getThumbnail 1 0 320 180'], {}],
    ['thumbnail three arguments', [], {}],
    ['thumbnail string id', [], {}],
    ['thumbnail wide id', ['getThumbnail 2 -1 16 16'], {}],
    ['icon', ['getWindowAppIcon 1 32 32', 'release frame 5'], rgbaPixels],
    ['icon argb', ['getWindowAppIcon 2 32 32', 'release frame 6'], argbPixels],
    ['icon string id', [], {}],
    ['icon none', ['getWindowAppIcon 9 32 32'], {}],
  ];
  for (const [name, calls, expected] of cases) {
    await t.test(name, () => {
      const { value, error } = run.results[name];
      assert.strictEqual(error, null);
      assert.deepStrictEqual(run.calls[name], calls);
      if (!Array.isArray(expected) && typeof expected === 'object') {
        assert.deepStrictEqual(value, {});
        return;
      }
      assert.deepStrictEqual(Object.keys(value), ['data', 'width', 'height']);
      // The frame's size, not the requested maximum.
      assert.strictEqual(value.width, 2);
      assert.strictEqual(value.height, 2);
      if (typeof expected === 'string') {
        assert.strictEqual(value.data, expected);
        return;
      }
      const picture = decodePng(value.data);
      assert.strictEqual(picture.codec, 'png');
      assert.deepStrictEqual([picture.width, picture.height], [2, 2]);
      assert.deepStrictEqual([...picture.rgba], expected);
    });
  }
});

test('log lines', async (t) => {
  const text = run.log.join('\n');
  const lines = [
    /\[I\] \[tid: \d+\] getScreenCaptureSourceList\(\d+\), m_pDarEvuro is nullptr\n.*-getScreenCaptureSourceList\(\d+\), ret: -1$/m,
    /\[I\] \[tid: \d+\] getThumbnail\(\d+\), Param Invalid$/m,
    /\[I\] \[tid: \d+\] getWindowAppIcon\(\d+\), Param Invalid$/m,
    /\[I\] \[tid: \d+\] getThumbnail\(\d+\), frame is null$/m,
    /\[I\] \[tid: \d+\] getThumbnail\(\d+\), pixformat = 1 not support!$/m,
    /-getThumbnail\(\d+\), ret: 0$/m,
    /-getWindowAppIcon\(\d+\), ret: -1$/m,
  ];
  for (const line of lines) await t.test(String(line), () => assert.match(text, line));
});
