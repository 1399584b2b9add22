'use strict';
// `npm test`: both halves always run, and the exit code is non-zero when
// either failed: node --test over test/*.test.js, then the TypeScript check
// of test/types.ts against index.d.ts (tsc --noEmit --strict). Arguments
// are handed to node --test (e.g. --test-name-pattern=...).
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');

const here = __dirname;
const tests = fs.readdirSync(here).filter((f) => f.endsWith('.test.js')).sort()
  .map((f) => path.join(here, f));
const tsc = path.join(here, '..', 'node_modules', 'typescript', 'bin', 'tsc');
const halves = [
  ['node --test', process.execPath, ['--test', ...process.argv.slice(2), ...tests]],
  ['tsc --noEmit --strict', process.execPath, [tsc, '--noEmit', '--strict', path.join(here, 'types.ts')]],
];
let failed = 0;
for (const [name, program, args] of halves) {
  const r = spawnSync(program, args, { stdio: 'inherit' });
  const ok = r.status === 0;
  console.log(`${name}: ${ok ? 'passed' : `failed (${r.status === null ? r.signal : `exit ${r.status}`})`}`);
  if (!ok) failed++;
}
process.exit(failed === 0 ? 0 : 1);
