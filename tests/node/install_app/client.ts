// A small application of the installed talvik_meeting_sdk package: creates
// the engine against the local test service, joins room "r" as "app",
// starts the second participant (another engine process, which publishes),
// subscribes its stream and waits for a remote video frame and the
// connection states "connecting" (2) and "connected" (3); then the peer
// leaves and the room and the engine are destroyed. Compiled by
// `tsc --strict` against the package's index.d.ts; prints one JSON line.
//   node client.js <log folder> <host:port> <peer program>
import { spawn } from 'child_process';
import { zolvanVideo, zolvanRoom, VexoEvent, VexoRoomEvent } from 'talvik_meeting_sdk';

const [dir, host, peerPath] = process.argv.slice(2);
const states: number[] = [];
let frame: { user_id: string; width: number; height: number } | null = null;
let wake = (): void => {};

function until(done: () => boolean, ms: number): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => { wake = () => {}; resolve(false); }, ms);
    wake = () => { if (done()) { clearTimeout(timer); wake = () => {}; resolve(true); } };
    wake();
  });
}

function onEngineEvent(event: VexoEvent): void {
  if (event.Type === 'onConnectionStateChanged') {
    states.push(event.Object.state);
  } else if (event.Type === 'onRemoteVideoFrame' && frame === null) {
    frame = { user_id: event.Object.user_id, width: event.Object.width, height: event.Object.height };
  }
  wake();
}

async function main(): Promise<void> {
  const video = new zolvanVideo();
  // The local service for configuration and access; no log upload.
  const parameters = JSON.stringify({
    config_hosts: [host], access_hosts: [host], 'rtc.log_sdk_websocket_url': 'wss://127.0.0.1:1/report',
    'rtc.autoaudiocapture': false,
  });
  const created = video.createDAREvuro('talvik-app', dir, onEngineEvent, parameters);
  let subscribed = -1;
  let joined = false;
  const room = new zolvanRoom('r', (event: VexoRoomEvent) => {
    if (event.Type === 'onRoomStateChanged' && event.Object.state === 0) joined = true;
    if (event.Type === 'onUserPublishStream' && event.Object.uid === 'peer') {
      subscribed = room.subscribeStream('peer', 3);
    }
    wake();
  });
  const join = room.joinRoom('', { uid: 'app', extra_info: '' }, {
    room_profile_type: 0, is_auto_subscribe_audio: false, is_auto_subscribe_video: false, is_auto_publish: false,
    remote_video_config: { framerate: 15, resolution_width: 320, resolution_height: 180 },
  });
  await until(() => joined, 20000);
  const peer = spawn(peerPath, [host, 'r', 'peer', 'app'], { stdio: ['pipe', 'ignore', 'inherit'] });
  const peerExit = new Promise<number | null>((resolve) => peer.on('exit', (code) => resolve(code)));
  const complete = await until(() => frame !== null && states.includes(2) && states.includes(3), 45000);
  peer.stdin.end('leave\n');
  const peerCode = await peerExit;
  console.log(JSON.stringify({
    created, join, joined, subscribed, complete, states, frame, peer: peerCode,
    room: room.destroy(), destroyed: video.destroyDAREvuro(),
  }));
}

main();
