'use strict';
// The device, mixing and recording methods with the framework's own engine
// on a private PulseAudio daemon (null sinks as speakers, a pipe source fed
// with a sox tone as the microphone): enumerations, round trips, the
// playback device test and mixing events, and a local recording whose file
// ffprobe reads.
const fs = require('fs');
const path = require('path');
const test = require('node:test');
const assert = require('node:assert');
const { spawnSync } = require('child_process');
const { runChild, tempDir } = require('./helpers');
const { startPulse } = require('./pulse');

test('devices, playback test, mixing and a local recording on PulseAudio', { timeout: 120000 }, async (t) => {
  const pulse = startPulse();
  const dir = tempDir('audio-real');
  const wav = path.join(dir, 'tone.wav');
  let run;
  try {
    const sox = spawnSync('sox', ['-n', '-r', '48000', '-c', '1', '-b', '16', wav, 'synth', '3', 'sine', '660', 'gain', '-3']);
    assert.strictEqual(sox.status, 0, String(sox.stderr));
    run = runChild('audio_real.js', [dir, wav], { env: pulse.env, timeoutMs: 90000 });
  } finally {
    pulse.stop();
  }
  assert.strictEqual(run.status, 0, run.stderr);
  const out = JSON.parse(run.stdout.split('\n').find((l) => l.startsWith('{')));

  // "device_name" then "device_id"; the null sinks and the pipe source.
  for (const device of [...out.playback, ...out.capture]) {
    assert.deepStrictEqual(Object.keys(device), ['device_name', 'device_id']);
  }
  assert.deepStrictEqual(out.playback.map((d) => d.device_name), ['Talvik_Speaker_A', 'Talvik_Speaker_B']);
  assert.ok(out.capture.some((d) => d.device_name === 'Talvik_Mic'), JSON.stringify(out.capture));
  // No camera: an empty array (the collection is still released).
  assert.deepStrictEqual(out.cameras, []);
  // Selecting a listed speaker: -2 while playback follows the system
  // default device, 0 once following is off, and then it is the one in use.
  assert.deepStrictEqual([out.selectFollowing, out.follow, out.select], [-2, 0, 0]);
  assert.strictEqual(out.selected, out.playback[1].device_id);
  assert.deepStrictEqual([out.setVolume, out.volume], [0, 120]);
  assert.deepStrictEqual([out.setMute, out.mute, out.setUnmute, out.unmute], [0, true, 0, false]);

  const of = (type) => out.events.filter((e) => e.Type === type);
  assert.strictEqual(out.test, 0);
  assert.ok(of('onAudioPlaybackDeviceTestVolume').length > 0, 'no playback test volume');
  for (const e of of('onAudioPlaybackDeviceTestVolume')) assert.deepStrictEqual(Object.keys(e.Object), ['volume']);
  assert.strictEqual(out.mixing, 0);
  const mixing = of('onAudioMixingStateChanged');
  assert.ok(mixing.length > 0, 'no mixing state');
  assert.deepStrictEqual(Object.keys(mixing[0].Object), ['mix_id', 'state', 'error']);
  assert.strictEqual(mixing[0].Object.mix_id, 1);
  // The published mixing reports its position: "progress" before "mix_id".
  const progress1 = of('onAudioMixingPlayingProgress').filter((e) => e.Object.mix_id === 1);
  assert.ok(progress1.length > 0, `no mixing progress: ${JSON.stringify(mixing)}`);
  for (const e of progress1) {
    assert.deepStrictEqual(Object.keys(e.Object), ['progress', 'mix_id']);
    assert.ok(e.Object.progress >= 0 && e.Object.progress <= 3000, JSON.stringify(e));
  }

  // The recording: started (1), progress under "process", stopped (2).
  assert.deepStrictEqual([out.recording, out.stopRecording], [0, 0]);
  const states = of('onRecordingStateUpdate');
  assert.deepStrictEqual(states.map((e) => e.Object.state), [1, 2], JSON.stringify(states));
  for (const e of [...states, ...of('onRecordingProgressUpdate')]) {
    assert.deepStrictEqual(Object.keys(e.Object), e.Type === 'onRecordingStateUpdate'
      ? ['type', 'state', 'error_code', 'info'] : ['type', 'process', 'info']);
    assert.deepStrictEqual(Object.keys(e.Object.info), ['file_path', 'video_codec_type', 'width', 'height']);
  }
  const progress = of('onRecordingProgressUpdate');
  assert.ok(progress.length > 0, 'no recording progress');
  assert.deepStrictEqual(Object.keys(progress[0].Object.process), ['duration', 'file_size']);
  const file = states[1].Object.info.file_path;
  assert.strictEqual(path.dirname(file), dir);
  assert.ok(fs.statSync(file).size > 0);
  const probe = spawnSync('ffprobe', ['-v', 'error', '-show_entries', 'stream=codec_type:format=duration',
    '-of', 'json', file], { encoding: 'utf8' });
  assert.ok(!probe.error, 'ffprobe is missing: bash scripts/install_deps.sh --tests installs ffmpeg');
  assert.strictEqual(probe.status, 0, probe.stderr);
  const info = JSON.parse(probe.stdout);
  assert.ok(info.streams.some((s) => s.codec_type === 'audio'), probe.stdout);
  assert.ok(Number(info.format.duration) >= 1, probe.stdout);

  // A mixing into the playback only is read by the playout device, which
  // the engine starts for it; its position moves on from one report to the
  // next.
  await t.test('progress of a playout mixing', () => {
    assert.strictEqual(out.playoutMixing, 0);
    const progress2 = of('onAudioMixingPlayingProgress').filter((e) => e.Object.mix_id === 2);
    assert.ok(progress2.length > 0, `no playout mixing progress: ${JSON.stringify(mixing)}`);
    for (const e of progress2) {
      assert.deepStrictEqual(Object.keys(e.Object), ['progress', 'mix_id']);
      assert.ok(e.Object.progress >= 0 && e.Object.progress <= 3000, JSON.stringify(e));
    }
    for (let i = 1; i < progress2.length; ++i) {
      assert.ok(progress2[i].Object.progress >= progress2[i - 1].Object.progress, JSON.stringify(progress2));
    }
  });
});
