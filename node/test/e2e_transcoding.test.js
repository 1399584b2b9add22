'use strict';
// End to end: live transcoding and public streams through a room of the
// local test service (started here on 127.0.0.1, stopped at the end), which
// acknowledges the "controlMessage" of each task and sends its
// "transcodeStatusCallback" or "publicstreamCallback". Needs the main
// build's target corvane_test_service (of the build the add-on was built
// against, or of VEXO_NODE_E2E_BUILD_DIR); skipped with the reason without it.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { tempDir, lacking } = require('./helpers');
const { servicePath, startService, runFixture } = require('./test_service');

test('live transcoding and public streams through a joined room',
  { timeout: 150000, skip: lacking(servicePath, 'corvane_test_service') }, async () => {
  const dir = tempDir('e2e-transcoding');
  const serviceDir = path.join(dir, 'service');
  fs.mkdirSync(serviceDir);
  const { service, ports } = await startService(serviceDir, ['--post-process-results']);
  let r;
  try {
    r = await runFixture('e2e_transcoding.js', [dir, `127.0.0.1:${ports.https_port}`], { SSL_CERT_FILE: ports.ca_file }, 120000);
  } finally {
    service.kill('SIGTERM');
  }
  assert.strictEqual(r.signal, null, 'the Node process had to be killed: something kept it running');
  assert.strictEqual(r.status, 0, r.stderr);
  const results = Object.fromEntries(r.stdout.split('\n').filter((l) => l.startsWith('['))
    .map((l) => JSON.parse(l)));
  assert.deepStrictEqual([results.create, results.join, results.joined], [0, 0, true]);
  assert.deepStrictEqual([results['destroy'], results['destroy engine']], [0, 0]);
  const of = (type) => results.events.filter((e) => e.Type === type).map((e) => e.Object);

  // Start, update and stop each reach the service and come back as
  // "onStreamMixingEvent": the requests and the service's results, in
  // order: 1 start and 1 again for its "TranscodeStarted" result, 4 update
  // and 5 updated, 7 stop and 8 stopped. No failure or time-out.
  assert.deepStrictEqual(
    [results['start transcoding'], results['update transcoding'], results['stop transcoding']], [0, 0, 0]);
  assert.deepStrictEqual([results.started, results.updated, results.stopped], [true, true, true]);
  const mixing = of('onStreamMixingEvent');
  for (const e of mixing) {
    assert.deepStrictEqual(Object.keys(e), ['event', 'task_id', 'error', 'mix_type']);
    assert.deepStrictEqual([e.task_id, e.error, e.mix_type], ['task-1', 0, 0], JSON.stringify(e));
  }
  assert.deepStrictEqual(mixing.map((e) => e.event), [1, 1, 4, 5, 7, 8]);

  // The public stream: the service's "publicstreamCallback" arrives as
  // "onPushPublicStreamResult" 200 (started), with its key order.
  assert.strictEqual(results['push public stream'], 0);
  assert.strictEqual(results.pushed, true);
  const pushed = of('onPushPublicStreamResult');
  assert.deepStrictEqual(Object.keys(pushed[0]), ['room_id', 'public_stream_id', 'error_code']);
  assert.deepStrictEqual(pushed[0], { room_id: 'r', public_stream_id: 'public-1', error_code: 200 });
  // Playing it: the service mixes no media, so its pull answers 404, which
  // reaches JavaScript as the play result.
  assert.strictEqual(results['play public stream'], 0);
  const played = of('onPlayPublicStreamResult');
  assert.deepStrictEqual(Object.keys(played[0]), ['public_stream_id', 'error_code']);
  assert.deepStrictEqual(played[0], { public_stream_id: 'public-1', error_code: 404 });
  assert.deepStrictEqual([results['stop play public stream'], results['stop push public stream']], [0, 0]);
});
