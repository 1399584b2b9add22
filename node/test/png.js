'use strict';
// Decodes a base64 PNG with ffmpeg into RGBA octets: { width, height,
// rgba: Buffer }. Fails clearly when ffmpeg is missing.
const fs = require('fs');
const path = require('path');
const { spawnSync } = require('child_process');
const { tempDir } = require('./helpers');

let folder = null;
let count = 0;
function decodePng(base64) {
  if (folder === null) folder = tempDir('png');
  const file = path.join(folder, `picture-${count++}.png`);
  fs.writeFileSync(file, Buffer.from(base64, 'base64'));
  const probe = spawnSync('ffprobe', ['-v', 'error', '-select_streams', 'v:0', '-show_entries',
    'stream=width,height,codec_name', '-of', 'json', file], { encoding: 'utf8' });
  if (probe.error) throw new Error('ffprobe is missing: bash scripts/install_deps.sh --tests installs ffmpeg');
  if (probe.status !== 0) throw new Error(`not a picture: ${probe.stderr}`);
  const stream = JSON.parse(probe.stdout).streams[0];
  const raw = spawnSync('ffmpeg', ['-v', 'error', '-i', file, '-f', 'rawvideo', '-pix_fmt', 'rgba', '-'],
    { maxBuffer: 64 * 1024 * 1024 });
  if (raw.error) throw new Error('ffmpeg is missing: bash scripts/install_deps.sh --tests installs it');
  if (raw.status !== 0) throw new Error(`ffmpeg failed: ${raw.stderr}`);
  return { codec: stream.codec_name, width: stream.width, height: stream.height, rgba: raw.stdout };
}

module.exports = { decodePng };
