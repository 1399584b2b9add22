'use strict';
// Pictures to base64 PNG, read back by ffmpeg, and the default log folder.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');
const { probePath, tempDir } = require('./helpers');
const probe = require(probePath);

const ffmpeg = spawnSync('ffmpeg', ['-version']);
if (ffmpeg.error) {
  throw new Error('ffmpeg is missing: run `bash scripts/install_deps.sh --tests`');
}

// Decodes a base64 PNG with ffmpeg into RGBA octets (straight alpha).
function decode(base64, width, height) {
  const dir = tempDir('png');
  const file = path.join(dir, 'picture.png');
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
  const r = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo', '-pix_fmt', 'rgba', '-'],
    { maxBuffer: 1 << 24 });
  assert.strictEqual(r.status, 0, String(r.stderr));
  assert.strictEqual(r.stdout.length, width * height * 4);
  return r.stdout;
}

// Straight-alpha pixels [r, g, b, a] and how each lies in memory in the two
// layouts, premultiplied.
const PIXELS = [
  [200, 100, 50, 255], // opaque
  [200, 100, 50, 128], // half transparent
  [255, 255, 255, 1], // nearly transparent white
  [10, 20, 30, 0], // fully transparent: no colour survives
  [0, 0, 255, 255],
  [255, 0, 0, 64],
];
const premultiply = (c, a) => Math.round((c * a) / 255);
const layouts = {
  argb2Image: ([r, g, b, a]) => [premultiply(b, a), premultiply(g, a), premultiply(r, a), a],
  rgba2Image: ([r, g, b, a]) => [premultiply(r, a), premultiply(g, a), premultiply(b, a), a],
};

// A picture of `width` x `height` of PIXELS (repeated) in `layout`, rows
// `stride` octets apart; the padding holds junk that must not show.
function picture(layout, width, height, stride) {
  const data = Buffer.alloc(stride * height, 0xab);
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      const pixel = PIXELS[(y * width + x) % PIXELS.length];
      Buffer.from(layouts[layout](pixel)).copy(data, y * stride + x * 4);
    }
  }
  return data;
}

for (const layout of Object.keys(layouts)) {
  for (const [width, height, extra] of [[3, 2, 0], [3, 2, 8], [1, 1, 0], [6, 1, 12]]) {
    test(`${layout} ${width}x${height}, stride ${width * 4 + extra}`, () => {
      const stride = width * 4 + extra;
      const text = probe[layout](picture(layout, width, height, stride), stride * height, width, height);
      assert.match(text, /^iVBORw0KGgo[A-Za-z0-9+/]*={0,2}$/, 'one line of base64 PNG');
      const rgba = decode(text, width, height);
      for (let i = 0; i < width * height; i++) {
        const [r, g, b, a] = PIXELS[i % PIXELS.length];
        const got = [...rgba.subarray(i * 4, i * 4 + 4)];
        assert.strictEqual(got[3], a, `alpha of pixel ${i}`);
        if (a === 0) {
          assert.deepStrictEqual(got, [0, 0, 0, 0], `pixel ${i}`);
        } else {
          // Premultiplied colour keeps 8 bits of alpha-scaled precision.
          const tolerance = a === 255 ? 0 : Math.ceil(255 / a);
          for (const [k, want] of [r, g, b].entries()) {
            assert.ok(Math.abs(got[k] - want) <= tolerance,
              `pixel ${i} channel ${k}: ${got[k]} for ${want}`);
          }
        }
      }
    });
  }
}

test('the two layouts of the same octets swap red and blue', () => {
  const octets = Buffer.from([10, 20, 30, 255]);
  const asArgb = decode(probe.argb2Image(octets, 4, 1, 1), 1, 1);
  const asRgba = decode(probe.rgba2Image(octets, 4, 1, 1), 1, 1);
  assert.deepStrictEqual([...asArgb], [30, 20, 10, 255]);
  assert.deepStrictEqual([...asRgba], [10, 20, 30, 255]);
});

test('unusable pictures give the empty text', async (t) => {
  const data = Buffer.alloc(64, 0xff);
  const cases = [
    // [name, buffer, size, width, height]
    ['null buffer', null, 64, 2, 2],
    ['zero width', data, 64, 0, 2],
    ['zero height', data, 64, 2, 0],
    ['negative width', data, 64, -2, 2],
    ['size below height * 4 * width', data, 15, 2, 2],
    ['size 0', data, 0, 1, 1],
  ];
  for (const [name, buffer, size, width, height] of cases) {
    await t.test(name, () => {
      assert.strictEqual(probe.argb2Image(buffer, size, width, height), '');
      assert.strictEqual(probe.rgba2Image(buffer, size, width, height), '');
    });
  }
  assert.notStrictEqual(probe.argb2Image(data, 16, 2, 2), '', 'exactly height * 4 * width');
});

test('getDocPath follows HOME, else the password database', () => {
  const script = `process.stdout.write(require(${JSON.stringify(probePath)}).getDocPath())`;
  const withHome = spawnSync(process.execPath, ['-e', script],
    { env: { ...process.env, HOME: '/home/someone' }, encoding: 'utf8' });
  assert.strictEqual(withHome.stdout, '/home/someone/.vexortc/zolvan/electron');
  const env = { ...process.env };
  delete env.HOME;
  const withoutHome = spawnSync(process.execPath, ['-e', script], { env, encoding: 'utf8' });
  assert.strictEqual(withoutHome.stdout, `${os.userInfo().homedir}/.vexortc/zolvan/electron`);
});
