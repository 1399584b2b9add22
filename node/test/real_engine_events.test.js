'use strict';
// Events from the framework's engine itself: created without a service, it
// reports the network type.
const { offlineParameters } = require('./offline_hosts');
const test = require('node:test');
const assert = require('node:assert');
const { tempDir } = require('./helpers');
const sdk = require('..');

test('createDAREvuro without a service delivers onNetworkTypeChanged as {Type, Object}', { timeout: 60000 }, async () => {
  const video = new sdk.zolvanVideo();
  const event = await new Promise((resolve) => {
    const created = video.createDAREvuro('talvik-test', tempDir('network-type'), (e) => {
      if (e.Type === 'onNetworkTypeChanged') resolve(e);
    }, offlineParameters());
    assert.strictEqual(created, 0);
  });
  assert.strictEqual(video.destroyDAREvuro(), 0);
  assert.deepStrictEqual(Object.keys(event), ['Type', 'Object']);
  assert.deepStrictEqual(Object.keys(event.Object), ['type']);
  assert.strictEqual(typeof event.Object.type, 'number');
});
