'use strict';
// A private PulseAudio daemon for the add-on's audio tests: its own folder
// (HOME, XDG_RUNTIME_DIR), a unix socket with anonymous access, two null
// sinks as speakers and a pipe source fed with a sox tone as the
// microphone, fed at real time. Fails clearly when pulseaudio, pactl or sox
// is missing.
const fs = require('fs');
const os = require('os');
const path = require('path');
const { spawn, spawnSync } = require('child_process');

function sleepMs(ms) {
  Atomics.wait(new Int32Array(new SharedArrayBuffer(4)), 0, 0, ms);
}

function startPulse() {
  for (const program of ['pulseaudio', 'pactl', 'sox']) {
    const r = spawnSync('which', [program]);
    if (r.status !== 0) {
      throw new Error(`${program} is missing: bash scripts/install_deps.sh --tests installs it`);
    }
  }
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), `talvik-pulse-${process.pid}-`));
  const socket = path.join(dir, 'native');
  const env = { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: path.join(dir, 'config'),
    PULSE_SERVER: `unix:${socket}`, PULSE_COOKIE: path.join(dir, 'cookie') };
  delete env.DBUS_SESSION_BUS_ADDRESS;
  const log = fs.openSync(path.join(dir, 'daemon.log'), 'w');
  const daemon = spawn('pulseaudio', ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no',
    '--log-target=stderr', '-L', `module-native-protocol-unix auth-anonymous=1 socket=${socket}`],
  { env, stdio: ['ignore', 'ignore', log] });
  const pactl = (...args) => spawnSync('pactl', args, { env, encoding: 'utf8' });
  let ready = false;
  for (let i = 0; i < 300 && !ready; i++) {
    if (daemon.exitCode !== null) break;
    ready = fs.existsSync(socket) && pactl('info').status === 0;
    if (!ready) sleepMs(20);
  }
  const stop = () => {
    // The feeder's shell, sox and the pacer are one process group.
    if (feeder && feeder.exitCode === null) {
      try {
        process.kill(-feeder.pid, 'SIGTERM');
      } catch (e) {
        if (e.code !== 'ESRCH') throw e;
      }
    }
    if (daemon.exitCode === null) daemon.kill('SIGTERM');
    fs.rmSync(dir, { recursive: true, force: true });
  };
  let feeder = null;
  if (!ready) {
    const text = fs.readFileSync(path.join(dir, 'daemon.log'), 'utf8');
    stop();
    throw new Error(`pulseaudio did not start: ${text}`);
  }
  for (const [name, description] of [['talvik_speaker_a', 'Talvik_Speaker_A'], ['talvik_speaker_b', 'Talvik_Speaker_B']]) {
    pactl('load-module', 'module-null-sink', `sink_name=${name}`, `sink_properties=device.description=${description}`);
  }
  const fifo = path.join(dir, 'mic.fifo');
  pactl('load-module', 'module-pipe-source', 'source_name=talvik_mic', `file=${fifo}`, 'format=s16le', 'rate=48000',
    'channels=1', 'source_properties=device.description=Talvik_Mic');
  pactl('set-default-source', 'talvik_mic');
  pactl('set-default-sink', 'talvik_speaker_a');
  // The microphone: a 440 Hz tone, 48000 samples of 2 octets a second in
  // blocks of 10 ms. The pipe source takes whatever the pipe holds, so the
  // tone is paced at real time on its way in (sox alone would fill the pipe
  // as fast as it is read, and the engine's capture would run ahead of the
  // wall clock).
  const pacer = path.join(__dirname, 'fixtures', 'paced_pipe.js');
  feeder = spawn('sh', ['-c', 'sox -n -t raw -r 48000 -e signed -b 16 -c 1 - synth 600 sine 440 gain -6 | '
    + '"$0" "$1" "$2" 96000 1920', process.execPath, pacer, fifo],
  { env, stdio: 'ignore', detached: true });
  return { dir, env, pactl, stop };
}

module.exports = { startPulse };
