'use strict';
// The effect methods with the framework's own engine, with and without the
// main build's stand-in of the outside video-effect library beside the
// framework: the library's answers come back, and without it the effect's
// 1000 (no library).
const fs = require('fs');
const path = require('path');
const test = require('node:test');
const assert = require('node:assert');
const { runChild, tempDir, releaseDir, lacking } = require('./helpers');

// The main build's stand-in, copied beside the add-on by its build.
const effectDouble = path.join(releaseDir, 'effect_double', 'libeffect.so');

// The add-on and the framework in a folder of their own, with or without
// the library stand-in.
function folder(withLibrary) {
  const dir = tempDir(withLibrary ? 'effects-library' : 'effects-none');
  for (const file of fs.readdirSync(releaseDir)) {
    if (file === 'talvik_meeting_sdk.node' || file.startsWith('libCorvaneRTC.so')) {
      fs.copyFileSync(path.join(releaseDir, file), path.join(dir, file));
    }
  }
  if (withLibrary) {
    fs.copyFileSync(effectDouble, path.join(dir, 'libeffect.so'));
  }
  return dir;
}

function run(withLibrary) {
  const dir = folder(withLibrary);
  const r = runChild('effects_real.js', [path.join(dir, 'talvik_meeting_sdk.node'), dir]);
  assert.strictEqual(r.status, 0, r.stderr);
  return JSON.parse(r.stdout.split('\n').find((l) => l.startsWith('{')));
}

test('with the effect library: its answers',
  { timeout: 60000, skip: lacking(effectDouble, 'effect_double') }, () => {
  assert.deepStrictEqual(run(true), {
    setAlgoModelPath: 0, enableEffect: 0, setEffectNodes: 0, updateNode: 0, setColorFilter: 0,
    setColorFilterIntensity: 0, setColorFilterIntensityOutOfRange: -47, setBackgroundSticker: 0,
    enableEffectBeauty: 0, setBeautyIntensity: 0, disableBackground: 0, enableEffectOff: 0,
  });
});

test('without it: the effect reports 1000; the void and unreported calls still answer 0', { timeout: 60000 }, () => {
  assert.deepStrictEqual(run(false), {
    setAlgoModelPath: 0, enableEffect: 1000, setEffectNodes: 0, updateNode: 1000, setColorFilter: 1000,
    setColorFilterIntensity: 1000, setColorFilterIntensityOutOfRange: 1000, setBackgroundSticker: 1000,
    enableEffectBeauty: 1000, setBeautyIntensity: 1000, disableBackground: 0, enableEffectOff: 1000,
  });
});
