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
    'package/libCorvaneRTC.so.3', 'package/package.json', 'package/runtime_libraries.json',
    'package/talvik_meeting_sdk.node',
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

  // Every system library the add-on and the framework name is listed with
  // its Debian package.
  const installed = path.join(app, 'node_modules', 'talvik_meeting_sdk');
  const runtime = JSON.parse(fs.readFileSync(path.join(installed, 'runtime_libraries.json'), 'utf8'));
  assert.strictEqual(runtime['libyuv.so.0'], 'libyuv0');
  assert.strictEqual(runtime['libjsoncpp.so.25'], 'libjsoncpp25');
  assert.strictEqual(runtime['libCorvaneRTC.so.3'], undefined, 'the framework ships in the package');
});

test('a missing runtime library fails the require with its name and package', async (t) => {
  const cases = [
    // [what is done to a copy of the packaged files, library named, remedy]
    ['the framework library removed', (dir) => fs.rmSync(path.join(dir, 'libCorvaneRTC.so.3')),
      'libCorvaneRTC.so.3', /reinstall talvik_meeting_sdk/],
    // The add-on's entry for libyuv.so.0 renamed in place to one that no
    // system has (same length, so the file stays valid).
    ['a system library missing', (dir) => {
      const file = path.join(dir, 'talvik_meeting_sdk.node');
      const bytes = fs.readFileSync(file);
      const at = bytes.indexOf('libyuv.so.0\0');
      assert.ok(at > 0);
      bytes.write('libyuv.so.9', at);
      fs.writeFileSync(file, bytes);
      const table = path.join(dir, 'runtime_libraries.json');
      fs.writeFileSync(table, JSON.stringify({ ...JSON.parse(fs.readFileSync(table, 'utf8')), 'libyuv.so.9': 'libyuv0' }));
    }, 'libyuv.so.9', /install the Debian package libyuv0 \(apt-get install libyuv0\)/],
  ];
  const out = tempDir('pack-missing');
  const tarball = execFileSync(process.execPath, [path.join(packageDir, 'pack.js'), out],
    { encoding: 'utf8' }).trim();
  for (const [name, damage, library, remedy] of cases) {
    await t.test(name, () => {
      const dir = tempDir('missing-lib');
      execFileSync('tar', ['-xzf', tarball, '-C', dir]);
      const pkg = path.join(dir, 'package');
      damage(pkg);
      const run = spawnSync(process.execPath, ['-e', `require(${JSON.stringify(pkg)})`], { encoding: 'utf8' });
      assert.notStrictEqual(run.status, 0);
      assert.match(run.stderr, new RegExp(`talvik_meeting_sdk: the library ${library.replace(/\./g, '\\.')} is missing: `));
      assert.match(run.stderr, remedy);
    });
  }
});
