'use strict';
// Makes the package's tarball: stages the built add-on, the framework library
// it links, index.js, index.d.ts and README.md in stage/ with a package.json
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
const manifest = JSON.parse(fs.readFileSync(path.join(here, 'package.json'), 'utf8'));
delete manifest.scripts;
delete manifest.devDependencies;
delete manifest.binary;
delete manifest.private;
manifest.files = ['index.js', 'index.d.ts', 'README.md', 'talvik_meeting_sdk.node', ...frameworks];
fs.writeFileSync(path.join(stage, 'package.json'), `${JSON.stringify(manifest, null, 2)}\n`);
const name = execFileSync('npm', ['pack', '--silent', '--pack-destination', out], { cwd: stage, encoding: 'utf8' })
  .trim().split('\n').pop();
console.log(path.join(out, name));
