'use strict';
// The engine event bridge of the add-on, from a native thread to the
// JavaScript callback, beside a bare thread-safe function (the probe add-on:
// one function, a number per call, or a 720p frame copied into a Buffer per
// call) in the same run:
//   1. small events per second ("onWarning" through the bridge; a number per
//      call through the probe);
//   2. 1280 x 720 I420 frames per second delivered as Buffers (the test
//      build's fake engine thread makes each frame, as the engine would);
//   3. a callback held to 30 frames per second while frames come at 60 per
//      second: what the bridge drops and keeps waiting, against the probe's
//      queue, which keeps every frame;
//   3b. frames at 30 per second with a callback that keeps up: what the
//      bridge drops (it must drop none);
//   4. room statistics events ("onRoomStats", 21 numbers) per second through
//      a room's own thread-safe function, and remote audio-level reports of
//      16 streams (each with its 257-value spectrum) per second through the
//      video object's, beside the probe's figure of step 1.
//   node bench/node/event_bridge_bench.js [events per round]
// Needs `npm install` in node/ first. Runs over the engine stand-in, which
// replaces the framework's engine in this process. Prints figures only.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const nodeDir = path.join(__dirname, '..', '..', 'node');
const release = path.join(nodeDir, 'build', 'Release');
const double = path.join(release, 'libvexo_engine_double.so');

if (!(process.env.LD_PRELOAD || '').includes('libvexo_engine_double.so')) {
  if (!fs.existsSync(double)) {
    console.error(`${double} is missing: run \`npm install\` in ${nodeDir} first`);
    process.exit(1);
  }
  const env = { ...process.env, LD_PRELOAD: [process.env.LD_PRELOAD, double].filter(Boolean).join(':') };
  const r = spawnSync(process.execPath, [__filename, ...process.argv.slice(2)], { env, stdio: 'inherit' });
  process.exit(r.status === null ? 1 : r.status);
}

const native = require(path.join(release, 'talvik_meeting_sdk_test.node'));
const probe = require(path.join(release, 'vexo_node_probe.node'));
const t = native.__test;
const events = Number(process.argv[2] || 100000);
const rounds = 5;
const W = 1280;
const H = 720;

let onEvent = () => {};
const logDir = fs.mkdtempSync(path.join(os.tmpdir(), 'talvik-bridge-bench-'));
const video = new native.zolvanVideo();
// Without a log folder the add-on's log stays closed and drops its lines.
function create(dir) {
  if (video.createDAREvuro('talvik-bench', dir, (e) => onEvent(e), '{}') !== 0) {
    console.error('createDAREvuro failed');
    process.exit(1);
  }
}

// Resolves once `count` callbacks ran (and the fake engine thread is done).
function counted(count, start) {
  return new Promise((resolve) => {
    let seen = 0;
    const began = process.hrtime.bigint();
    const finish = (callback) => {
      seen++;
      if (seen === count) resolve(Number(process.hrtime.bigint() - began) / 1e9);
      callback?.();
    };
    onEvent = () => finish();
    start(finish);
  });
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

function line(name, rate, unit) {
  console.log(`${name.padEnd(52)} ${Math.round(rate).toString().padStart(10)} ${unit}`);
}

// Waits until the fake engine thread is done and nothing is pending.
function settled() {
  return new Promise((resolve) => {
    const check = () => (t.done() && t.pending(video) === 0 ? resolve() : setImmediate(check));
    check();
  });
}

async function main() {
  console.log(`node ${process.version}, median of ${rounds} rounds`);
  // 1. Small events, first with the add-on log closed, then open (as an
  // application runs it: five flushed lines per event).
  const probeEvents = [];
  const bridgeEvents = { closed: [], open: [] };
  for (const log of ['closed', 'open']) {
    create(log === 'open' ? logDir : path.join(logDir, 'none'));
    for (let r = 0; r < rounds; r++) {
      bridgeEvents[log].push(events / await counted(events,
        () => t.start(video, [{ call: 'onWarning', args: [1], count: events }])));
      t.join();
      if (log === 'closed') {
        probeEvents.push(events / await counted(events, (finish) => probe.numbers(() => finish(), events)));
      }
    }
    if (log === 'closed') video.destroyDAREvuro();
  }
  line('probe: a number per call', median(probeEvents), 'events/s');
  for (const log of ['closed', 'open']) {
    line(`bridge: onWarning {Type, Object}, log ${log}`, median(bridgeEvents[log]), 'events/s');
    console.log(`  the bridge reaches ${(100 * median(bridgeEvents[log]) / median(probeEvents)).toFixed(0)}% of the probe`);
  }

  // 2. 720p frames as fast as they come.
  const frames = 200;
  const bridgeFrames = [];
  const bridgeDelivered = [];
  const probeFrames = [];
  for (let r = 0; r < rounds; r++) {
    let delivered = 0;
    onEvent = () => { delivered++; };
    const began = process.hrtime.bigint();
    t.start(video, [{ video: 'onLocalVideoFrame', width: W, height: H, count: frames }]);
    await settled();
    t.join();
    const seconds = Number(process.hrtime.bigint() - began) / 1e9;
    bridgeFrames.push(delivered / seconds);
    bridgeDelivered.push(delivered);
    probeFrames.push(frames / await counted(frames, (finish) => probe.frames(() => finish(), frames, W, H, 0)));
  }
  line('probe: 720p frame copied into a Buffer per call', median(probeFrames), 'frames/s');
  line('bridge: onLocalVideoFrame, 3 planes as Buffers', median(bridgeFrames), 'frames/s');
  console.log(`  the bridge delivered ${median(bridgeDelivered)} of ${frames} frames per round ` +
    `(the fake engine thread makes each frame; the rest were dropped at the bound)`);

  // 3. A callback held to 30 frames per second, frames at 60 per second.
  const held = 120;
  const hold = (ms) => { const until = Date.now() + ms; while (Date.now() < until) { /* busy */ } };
  let delivered = 0;
  const dropsBefore = t.drops(video).onLocalVideoFrame || 0;
  const rssBefore = process.memoryUsage().rss;
  let rssPeak = rssBefore;
  onEvent = () => { delivered++; hold(33); rssPeak = Math.max(rssPeak, process.memoryUsage().rss); };
  t.start(video, [{ video: 'onLocalVideoFrame', width: W, height: H, count: held, intervalUs: 16667 }]);
  await settled();
  t.join();
  const dropped = (t.drops(video).onLocalVideoFrame || 0) - dropsBefore;
  console.log(`bridge, callback held to 30 frames/s, ${held} frames at 60/s: delivered ${delivered}, ` +
    `dropped ${dropped}, at most ${t.mostPending(video)} waiting, ` +
    `peak RSS +${((rssPeak - rssBefore) / 1048576).toFixed(0)} MB`);
  let probeDelivered = 0;
  const probeRssBefore = process.memoryUsage().rss;
  let probeRssPeak = probeRssBefore;
  await counted(held, (finish) => probe.frames(() => {
    probeDelivered++;
    hold(33);
    probeRssPeak = Math.max(probeRssPeak, process.memoryUsage().rss);
    finish();
  }, held, W, H, 16667));
  console.log(`probe, callback held to 30 frames/s, ${held} frames at 60/s: delivered ${probeDelivered}, ` +
    `dropped 0, peak RSS +${((probeRssPeak - probeRssBefore) / 1048576).toFixed(0)} MB ` +
    '(its queue keeps every frame: it grows with the backlog)');

  // 3b. Frames at 30 per second with a callback that keeps up (an idle
  // event loop): none may be dropped.
  const paced = 120;
  let pacedDelivered = 0;
  const pacedDropsBefore = t.drops(video).onLocalVideoFrame || 0;
  onEvent = () => { pacedDelivered++; };
  t.start(video, [{ video: 'onLocalVideoFrame', width: W, height: H, count: paced, intervalUs: 33333 }]);
  await settled();
  t.join();
  const pacedDropped = (t.drops(video).onLocalVideoFrame || 0) - pacedDropsBefore;
  console.log(`bridge, idle callback, ${paced} frames at 30/s: delivered ${pacedDelivered}, dropped ${pacedDropped}`);

  // 4. Room statistics and audio-level reports, log open.
  const roomStats = [];
  const reports = [];
  const roomEvents = Math.max(1, Math.floor(events / 4));
  const reportEvents = Math.max(1, Math.floor(events / 50));
  const stats = { txLostrate: 0.1, rtt: 20, tx_bytes: 3000000000, user_count: 2, cpu_app_usage: 0.5 };
  const streams = Array.from({ length: 16 }, (_, i) => ({
    stream_key: { room_id: 'bench', user_id: `user-${i}`, stream_index: 0 },
    audio_properties_info: { linear_volume: i, nonlinear_volume: 2 * i },
  }));
  const room = new native.zolvanRoom('bench', (e) => onEvent(e));
  for (let r = 0; r < rounds; r++) {
    roomStats.push(roomEvents / await counted(roomEvents,
      () => t.repeat('room', room, 'onRoomStats', roomEvents, stats)));
    t.repeatJoin();
    reports.push(reportEvents / await counted(reportEvents,
      () => t.repeat('media', video, 'onRemoteAudioPropertiesReport', reportEvents, streams, 16, 100)));
    t.repeatJoin();
  }
  room.destroy();
  line('bridge: room onRoomStats (21 keys), log open', median(roomStats), 'events/s');
  console.log(`  ${(100 * median(roomStats) / median(probeEvents)).toFixed(0)}% of the probe's numbers`);
  line('bridge: onRemoteAudioPropertiesReport, 16 streams', median(reports), 'reports/s');
  console.log(`  ${Math.round(median(reports) * 16 * 257)} spectrum values/s; ` +
    `${(100 * median(reports) / median(probeEvents)).toFixed(1)}% of the probe's numbers`);

  video.destroyDAREvuro();
  fs.rmSync(logDir, { recursive: true, force: true });
}

main();
