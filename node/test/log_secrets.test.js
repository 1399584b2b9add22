'use strict';
// After a run of every family's cases in one process, the add-on log holds
// no token, signature, secret key, encryption key or message text, while
// the recording folder is there as its own line says.
const test = require('node:test');
const assert = require('node:assert');
const { runFamily } = require('./helpers');

test('no token, key, secret or message text in the log of every family', () => {
  const run = runFamily('every_family');
  assert.strictEqual(run.r.status, 0, run.r.stderr);
  assert.ok(Object.keys(run.results).length > 300, 'every family ran');
  const text = run.log.join('\n');
  // The texts the tables hand over as tokens, signatures, keys and messages.
  for (const secret of [/secret/i, /echo-token/, /kkkkkkkkkkkkkkkk/, /secretkey-12345/,
    /secret message text/, /secret server text/]) {
    assert.doesNotMatch(text, secret);
  }
  // They did reach the engine.
  const calls = Object.values(run.calls).flat().join('\n');
  assert.match(calls, /login secret-token-1 u1/);
  assert.match(calls, /setEncryptInfo 1 32 k{32}/);
  assert.match(text, /startFileRecording: dir= \/tmp\/rec-folder/);
});
