'use strict';
// A private X server (Xvfb, on a display number it picks itself) and the
// X11 test client's windows for the screen tests. Both fail clearly when
// missing; stop() ends them.
const fs = require('fs');
const path = require('path');
const { spawn } = require('child_process');
const { releaseDir } = require('./helpers');

function readLines(stream, count, what) {
  return new Promise((resolve, reject) => {
    let text = '';
    const timer = setTimeout(() => reject(new Error(`${what} did not answer`)), 20000);
    stream.on('data', (chunk) => {
      text += chunk;
      const lines = text.split('\n');
      if (lines.length > count) {
        clearTimeout(timer);
        resolve(lines.slice(0, count));
      }
    });
    stream.on('end', () => {
      clearTimeout(timer);
      reject(new Error(`${what} ended before answering`));
    });
  });
}

// Starts Xvfb (width x height) and the client with `windows`
// ("name:RRGGBB:x:y:width:height"). Resolves { display, ids: {name: id}, stop }.
async function startX11(windows, { width = 1280, height = 720 } = {}) {
  const server = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', `${width}x${height}x24`,
    '-nolisten', 'tcp', '-noreset'], { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
  const failed = new Promise((_, reject) => server.on('error', () => reject(new Error(
    'Xvfb is missing: bash scripts/install_deps.sh --tests installs the package xvfb'))));
  let client = null;
  const stop = () => {
    if (client && client.exitCode === null) client.kill('SIGTERM');
    if (server.exitCode === null) server.kill('SIGTERM');
  };
  try {
    const [number] = await Promise.race([readLines(server.stdio[3], 1, 'Xvfb'), failed]);
    const display = `:${number.trim()}`;
    const clientPath = path.join(releaseDir, 'vexo_x11_windows');
    if (!fs.existsSync(clientPath)) throw new Error(`${clientPath} is missing: run npm install`);
    client = spawn(clientPath, windows, { env: { ...process.env, DISPLAY: display },
      stdio: ['pipe', 'pipe', 'inherit'] });
    const lines = await readLines(client.stdout, windows.length, 'the X11 test client');
    const ids = Object.fromEntries(lines.map((l) => {
      const [id, name] = l.split(' ');
      return [name, Number(id)];
    }));
    return { display, ids, stop };
  } catch (e) {
    stop();
    throw e;
  }
}

module.exports = { startX11 };
