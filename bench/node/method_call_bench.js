'use strict';
// Calls per second through the add-on: getErrorDescription (a module
// function over the framework's export), feedback, setVideoEncoderConfig
// with five layers and updateLiveTranscoding with 16 regions, which runs
// buildLiveTranscodeParam over the framework's parameter object (methods of
// the video object over the engine stand-in,
// which replaces the framework's engine in this process), beside the cheapest add-on call there is, the test add-on's
// `bare` (one Node-API call returning a number), in the same run.
//   node bench/node/method_call_bench.js [calls per round]
// Needs `npm install` in node/ first. Prints one line per call: the median
// of 7 rounds in calls per second and the time of one call. Every method
// writes its entry and exit lines to the add-on log, which is open while the
// engine exists, so the calls with the log open include that cost.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawnSync } = require('child_process');

const nodeDir = path.join(__dirname, '..', '..', 'node');
const release = path.join(nodeDir, 'build', 'Release');
const double = path.join(release, 'libvexo_engine_double.so');

// The engine stand-in must be loaded before the framework: run again with it
// preloaded.
if (!(process.env.LD_PRELOAD || '').includes('libvexo_engine_double.so')) {
  if (!fs.existsSync(double)) {
    console.error(`${double} is missing: run \`npm install\` in ${nodeDir} first`);
    process.exit(1);
  }
  const env = { ...process.env, LD_PRELOAD: [process.env.LD_PRELOAD, double].filter(Boolean).join(':') };
  const r = spawnSync(process.execPath, [__filename, ...process.argv.slice(2)], { env, stdio: 'inherit' });
  process.exit(r.status === null ? 1 : r.status);
}

const sdk = require(nodeDir);
const probe = require(path.join(release, 'vexo_node_probe.node'));
const calls = Number(process.argv[2] || 200000);
const rounds = 7;

function measure(name, fn) {
  for (let i = 0; i < calls / 10; i++) fn(); // warm up
  const rates = [];
  for (let r = 0; r < rounds; r++) {
    const start = process.hrtime.bigint();
    for (let i = 0; i < calls; i++) fn();
    const ns = Number(process.hrtime.bigint() - start);
    rates.push(calls / (ns / 1e9));
  }
  rates.sort((a, b) => a - b);
  const median = rates[Math.floor(rounds / 2)];
  console.log(`${name.padEnd(40)} ${Math.round(median).toString().padStart(12)} calls/s ` +
    `${(1e9 / median).toFixed(0).padStart(7)} ns/call`);
}

console.log(`node ${process.version}, ${calls} calls per round, median of ${rounds} rounds`);
measure('probe bare() (one Node-API call)', () => probe.bare());
// Without an engine no log file is open, so this shows the call alone.
measure('getErrorDescription(-1000), no log file', () => sdk.getErrorDescription(-1000));

const logDir = fs.mkdtempSync(path.join(os.tmpdir(), 'talvik-bench-'));
const video = new sdk.zolvanVideo();
if (video.createDAREvuro('talvik-bench', logDir, () => {}, '{}') !== 0) {
  console.error('createDAREvuro failed');
  process.exit(1);
}
// Each call writes its lines to the add-on log, flushed line by line.
measure('getErrorDescription(-1000), log open', () => sdk.getErrorDescription(-1000));
const options = [1, 3, 12];
measure('feedback([1, 3, 12], text) (engine double)', () => video.feedback(options, 'bench'));
// Five layers of five properties each: 25 property reads per call.
const layers = [[1920, 1080], [1280, 720], [960, 540], [640, 360], [320, 180]]
  .map(([width, height]) => ({ width, height, frameRate: 15, maxBitrate: 800, encoderPreference: 2 }));
measure('setVideoEncoderConfig(5 layers) (engine double)', () => video.setVideoEncoderConfig(layers));
// buildLiveTranscodeParam: 8 + 4 + 7 target keys and 12 keys per region,
// 16 regions: 211 property reads and one parameter object per call.
const regions = Array.from({ length: 16 }, (_, i) => ({
  region_id: `user-${i}`, room_id: 'room-1', x: (i % 4) / 4, y: Math.floor(i / 4) / 4, width: 0.25,
  height: 0.25, alpha: 1, i32_z_order: i, local_user: i === 0, screen_stream: false, content_control: 0,
  render_mode: 1,
}));
const transcoding = {
  room_id: 'room-1', user_id: 'host', uri: 'rtmp://push.test/live/1',
  audio_param: { i32_sample_rate: 48000, i32_channel_num: 2, i32_bitrate_kbps: 64, audio_codec_profile: 0 },
  video_param: { i32_width: 1280, i32_height: 720, i32_fps: 30, i32_gop: 60, i32_bitrate_kbps: 2000,
    video_codec_profile: 0, lowLatency: false },
  app_data: '', background_color: '#000000', layout_regions: regions,
};
measure('updateLiveTranscoding(16 regions) (engine double)', () => video.updateLiveTranscoding('bench', transcoding));
video.destroyDAREvuro();
fs.rmSync(logDir, { recursive: true, force: true });
