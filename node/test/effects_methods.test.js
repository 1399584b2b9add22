'use strict';
// The video effect methods: what reaches the engine stand-in and its effect
// interface, results, pending errors and log lines.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily, testFamilyExits, checkFamilyCases } = require('./helpers');

const run = runFamily('effects');

testFamilyExits(run);

test('results, effect calls and pending errors', async (t) => {
  const cases = [
    // [case, result (undefined when an error is thrown), engine calls, error]
    ['no engine', -1, [], null],
    ['beauty no engine', -1, [], null],
    ['background no engine', -1, [], null],
    ['enable', 61, ['enableEffect 1'], null],
    ['enable number', -1, [], null],
    ['enable missing', -1, [], null],
    ['beauty', 65, ['enableEffectBeauty 0'], null],
    ['beauty string', -1, [], null],
    // 0.1 as the nearest 32-bit float.
    ['intensity', 66, ['setBeautyIntensity 2 0.100000001'], null],
    ['intensity cut mode', 66, ['setBeautyIntensity 1 1'], null],
    ['intensity missing', -1, [], null],
    ['model path', 0, ['setAlgoModelPath /opt/models'], null],
    ['model path number', -1, [], null],
    // The effect's 1000 is not reported; a number gives its decimal text.
    ['nodes', 0, ['setEffectNodes 3 [/r/beauty] [12] [é]'], null],
    ['nodes empty', 0, ['setEffectNodes 0'], null],
    ['nodes string', -1, [], null],
    ['update', 62, ['updateNode /r/beauty whiten 0.5'], null],
    ['update number key', -1, [], null],
    ['update missing value', -1, [], null],
    ['filter', 63, ['setColorFilter /r/filter'], null],
    ['filter missing', -1, [], null],
    ['filter intensity', 0, ['setColorFilterIntensity 0.75'], null],
    // The effect's own refusal comes back unchanged.
    ['filter intensity out of range', -47, ['setColorFilterIntensity 2'], null],
    ['filter intensity string', -1, [], null],
    // The colour's 32 bits arrive bit for bit.
    ['sticker colour', 64, ['setBackgroundSticker /m/sticker.png 0 4278255360 '], null],
    ['sticker image', 64, ['setBackgroundSticker /m/sticker.png 1 0 /b/room.jpg'], null],
    ['sticker missing colour', undefined, ['setBackgroundSticker /m/s.png 1 0 '], /A number was expected/],
    ['sticker number path', undefined, ['setBackgroundSticker  0 0 '], /A string was expected/],
    ['sticker no source', undefined, ['setBackgroundSticker /m/s.png 0 0 '], /Cannot convert undefined or null to object/],
    // Calls nothing.
    ['disable background', 0, [], null],
  ];
  await checkFamilyCases(t, run, cases);
});

test('invalid-argument and exit lines', async (t) => {
  const text = run.log.join('\n');
  const lines = [
    /\[I\] \[tid: \d+\] enableEffect\(\d+\), m_pDarEvuro is nullptr$/m,
    /\[I\] \[tid: \d+\] disableBackground\(\d+\), m_pDarEvuro is nullptr$/m,
    /\[E\] \[tid: \d+\] Param Invalid: enableEffect\(\d+\)$/m,
    /\[E\] \[tid: \d+\] Param Invalid: setEffectNodes\(\d+\)$/m,
    /\[E\] \[tid: \d+\] Param Invalid: updateNode\(\d+\)$/m,
    /\[E\] \[tid: \d+\] Param Invalid: setBeautyIntensity\(\d+\)$/m,
    // Three methods write their exit line without a blank after the colon.
    /-enableEffect\(\d+\), ret:61 $/m,
    /-enableEffectBeauty\(\d+\), ret:65 $/m,
    /-setAlgoModelPath\(\d+\), ret:0 $/m,
    /-setBeautyIntensity\(\d+\), ret: 66$/m,
    /-setBackgroundSticker\(\d+\), ret: 64$/m,
    /-disableBackground\(\d+\), ret: 0$/m,
  ];
  for (const line of lines) await t.test(String(line), () => assert.match(text, line));
  assert.doesNotMatch(text, /not available: (enableEffect|setEffectNodes|disableBackground)/);
});

test('without an effect interface: the interface is looked for first; beauty still works', () => {
  const bare = runFamily('effects_no_interface', { VEXO_ENGINE_DOUBLE_NO_EFFECT: '1' });
  assert.strictEqual(bare.r.status, 0, bare.r.stderr);
  for (const name of ['enable', 'enable number', 'nodes', 'sticker']) {
    assert.deepStrictEqual(bare.results[name], { value: -1, error: null }, name);
    assert.deepStrictEqual(bare.calls[name], [], name);
  }
  assert.deepStrictEqual(bare.calls.beauty, ['enableEffectBeauty 1']);
  assert.strictEqual(bare.results.beauty.value, 65);
  assert.deepStrictEqual(bare.calls.intensity, ['setBeautyIntensity 0 0.5']);
  assert.strictEqual(bare.results['disable background'].value, 0);
  const text = bare.log.join('\n');
  assert.match(text, /\[I\] \[tid: \d+\] enableEffect\(\d+\), videoEffectInterface is nullptr$/m);
  assert.doesNotMatch(text, /Param Invalid: enableEffect/);
});
