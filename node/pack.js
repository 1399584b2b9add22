'use strict';
// Makes the package's tarball: stages the built add-on, the framework library
// it links, index.js, index.d.ts, README.md and runtime_libraries.json (the
// system libraries they need, each with its Debian package) in stage/ with a
// package.json
// that has no build scripts and no development dependencies, then runs
// `npm pack` there. Prints the tarball's path.
//   node pack.js [output folder]   (default: this folder)
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const here = __dirname;
const release = path.join(here, 'build', 'Release');
const stage = path.join(here, 'stage');
const out = path.resolve(process.argv[2] || here);

fs.rmSync(stage, { recursive: true, force: true });
fs.mkdirSync(stage);
const addon = path.join(release, 'talvik_meeting_sdk.node');
if (!fs.existsSync(addon)) throw new Error(`${addon} is missing: run \`npm install\` first`);
const frameworks = fs.readdirSync(release).filter((f) => /^libCorvaneRTC\.so/.test(f));
if (frameworks.length === 0) throw new Error(`no libCorvaneRTC beside ${addon}`);
for (const file of ['talvik_meeting_sdk.node', ...frameworks]) {
  fs.copyFileSync(path.join(release, file), path.join(stage, file));
}
for (const file of ['index.js', 'index.d.ts', 'README.md']) {
  fs.copyFileSync(path.join(here, file), path.join(stage, file));
}

// The system libraries the add-on and the framework link (their NEEDED
// entries) with the Debian package of each, as this machine resolves them:
// index.js names the package when one is missing at `require`.
function needed(file) {
  const dynamic = execFileSync('objdump', ['-p', file], { encoding: 'utf8' });
  return [...dynamic.matchAll(/^\s*NEEDED\s+(\S+)$/gm)].map((m) => m[1]);
}
function resolved(file) {
  const paths = {};
  const listing = execFileSync('ldd', [file], { encoding: 'utf8' });
  for (const m of listing.matchAll(/^\s*(\S+) => (\/\S+)/gm)) paths[m[1]] = m[2];
  return paths;
}
function debianPackage(file) {
  for (const candidate of [file, fs.realpathSync(file)]) {
    try {
      const owner = execFileSync('dpkg', ['-S', candidate], { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] });
      return owner.split(':')[0].trim();
    } catch (error) {
      // Not owned under this name (a merged /usr link): try the real path.
    }
  }
  return null;
}
const ownLibraries = new Set([...frameworks]);
const paths = resolved(path.join(stage, 'talvik_meeting_sdk.node'));
const runtime = {};
for (const file of ['talvik_meeting_sdk.node', ...frameworks.filter((f) => fs.lstatSync(path.join(release, f)).isFile())]) {
  for (const name of needed(path.join(stage, file))) {
    if (ownLibraries.has(name) || name in runtime) continue;
    runtime[name] = paths[name] ? debianPackage(paths[name]) : null;
  }
}
const sorted = Object.fromEntries(Object.entries(runtime).sort(([a], [b]) => a.localeCompare(b)));
fs.writeFileSync(path.join(stage, 'runtime_libraries.json'), `${JSON.stringify(sorted, null, 2)}\n`);
const manifest = JSON.parse(fs.readFileSync(path.join(here, 'package.json'), 'utf8'));
delete manifest.scripts;
delete manifest.devDependencies;
delete manifest.binary;
delete manifest.private;
manifest.files = ['index.js', 'index.d.ts', 'README.md', 'runtime_libraries.json', 'talvik_meeting_sdk.node',
  ...frameworks];
fs.writeFileSync(path.join(stage, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
const name = execFileSync('npm', ['pack', '--silent', '--pack-destination', out], { cwd: stage, encoding: 'utf8' })
  .trim().split('\n').pop();
console.log(path.join(out, name));
