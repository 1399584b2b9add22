'use strict';
// The tarball as a user installs it: packed from a staged folder, installed
// into a new project without the registry, required by its package name.
const { offlineParameters } = require('./offline_hosts');
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { spawnSync, execFileSync } = require('child_process');
const { packageDir, tempDir } = require('./helpers');

test('npm pack of the staged folder installs and loads by its name', () => {
  const out = tempDir('pack');
  const tarball = execFileSync(process.execPath, [path.join(packageDir, 'pack.js'), out],
    { encoding: 'utf8' }).trim();
  assert.strictEqual(path.basename(tarball), 'talvik_meeting_sdk-3.45.114.tgz');
  const listing = execFileSync('tar', ['-tzf', tarball], { encoding: 'utf8' })
    .split('\n').filter(Boolean).sort();
  assert.deepStrictEqual(listing, [
    'package/README.md', 'package/index.d.ts', 'package/index.js',
    'package/libCorvaneRTC.so.3', 'package/package.json', 'package/talvik_meeting_sdk.node',
  ]);

  const app = tempDir('app');
  fs.writeFileSync(path.join(app, 'package.json'), '{"name":"app","version":"1.0.0","private":true}');
  const install = spawnSync('npm', ['install', '--offline', '--no-audit', '--no-fund', tarball],
    { cwd: app, encoding: 'utf8' });
  assert.strictEqual(install.status, 0, install.stderr);
  const manifest = JSON.parse(fs.readFileSync(
    path.join(app, 'node_modules', 'talvik_meeting_sdk', 'package.json'), 'utf8'));
  assert.strictEqual(manifest.scripts, undefined, 'no build step at the user');
  const script = [
    "const { zolvanVideo, getSDKVersion } = require('talvik_meeting_sdk');",
    'const video = new zolvanVideo();',
    `const created = video.createDAREvuro('talvik-test', ${JSON.stringify(out)}, () => {}, ${JSON.stringify(offlineParameters())});`,
    'console.log(getSDKVersion(), created, video.destroyDAREvuro());',
  ].join('\n');
  const run = spawnSync(process.execPath, ['-e', script], { cwd: app, encoding: 'utf8', timeout: 60000 });
  assert.strictEqual(run.status, 0, run.stderr);
  assert.match(run.stdout, /^3\.45\.114 0 0\n/);
});
