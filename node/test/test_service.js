'use strict';
// The end-to-end tests' pieces: the main build's local test service (on
// 127.0.0.1) and a fixture run as a child node process that is waited for
// without blocking the test's own event loop.
const path = require('path');
const { spawn } = require('child_process');
const { mainBuildDir } = require('./helpers');

// The service of the main build the add-on was built against (or of
// VEXO_NODE_E2E_BUILD_DIR); '' without such a build.
const buildDir = mainBuildDir;
const servicePath = buildDir ? path.join(buildDir, 'tools', 'test_service', 'corvane_test_service') : '';

// Starts the service with its output folder `dir` and `args`; resolves
// with its process and its ports line.
function startService(dir, args = []) {
  return new Promise((resolve, reject) => {
    const service = spawn(servicePath, ['--out', dir, ...args], { stdio: ['ignore', 'pipe', 'inherit'] });
    let text = '';
    service.on('error', reject);
    service.on('exit', (code) => reject(new Error(`the test service ended (${code}) before it listened`)));
    service.stdout.on('data', (d) => {
      text += d;
      const end = text.indexOf('\n');
      if (end >= 0) {
        service.removeAllListeners('exit');
        resolve({ service, ports: JSON.parse(text.slice(0, end)) });
      }
    });
  });
}

// Runs fixtures/`script` with `args` and `env` added; resolves with
// { status, signal, stdout, stderr }. The child is killed only when it has
// not ended by itself after `timeoutMs`.
function runFixture(script, args, env, timeoutMs) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, [path.join(__dirname, 'fixtures', script), ...args],
      { env: { ...process.env, ...env }, stdio: ['ignore', 'pipe', 'pipe'] });
    let stdout = '';
    let stderr = '';
    child.stdout.on('data', (d) => { stdout += d; });
    child.stderr.on('data', (d) => { stderr += d; });
    const timer = setTimeout(() => child.kill('SIGKILL'), timeoutMs);
    child.on('exit', (status, signal) => { clearTimeout(timer); resolve({ status, signal, stdout, stderr }); });
  });
}

module.exports = { buildDir, servicePath, startService, runFixture };
