#!/usr/bin/env node
// Real peer of the offer/answer tests: headless Chromium driven by npm's
// puppeteer-core, on stdin and stdout.
//   chromium_negotiate.js offer   writes Chromium's offer (audio, video with
//                                 three rid encodings, a data channel), then
//                                 the line "END-OFFER"; reads the answer from
//                                 stdin and prints "ACCEPTED" or
//                                 "REJECTED: <reason>"
//   chromium_negotiate.js answer  reads an offer from stdin and prints
//                                 "ACCEPTED" and Chromium's answer, or
//                                 "REJECTED: <reason>"
// No ICE server; nothing leaves the machine.
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');

function readStdin() {
  return new Promise((resolve) => {
    let text = '';
    process.stdin.setEncoding('utf8');
    process.stdin.on('data', (chunk) => { text += chunk; });
    process.stdin.on('end', () => resolve(text));
  });
}

(async () => {
  const mode = process.argv[2];
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'chromium_neg_'));
  const browser = await puppeteer.launch({
    executablePath: '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--no-sandbox', '--disable-gpu', '--no-first-run'],
  });
  try {
    const page = await browser.newPage();
    if (mode === 'offer') {
      const offer = await page.evaluate(async () => {
        const pc = new RTCPeerConnection({iceServers: []});
        window.pc = pc;
        const stream = new MediaStream();
        pc.addTransceiver('audio', {streams: [stream]});
        pc.addTransceiver('video', {
          direction: 'sendrecv',
          streams: [stream],
          sendEncodings: [{rid: 'h'}, {rid: 'm', scaleResolutionDownBy: 2},
                          {rid: 'l', scaleResolutionDownBy: 4}],
        });
        pc.createDataChannel('chat');
        await pc.setLocalDescription(await pc.createOffer());
        return pc.localDescription.sdp;
      });
      process.stdout.write(offer + '\nEND-OFFER\n');
      const answer = await readStdin();
      const result = await page.evaluate(async (sdp) => {
        try {
          await window.pc.setRemoteDescription({type: 'answer', sdp});
          return 'ACCEPTED';
        } catch (e) {
          return 'REJECTED: ' + e;
        }
      }, answer);
      process.stdout.write(result + '\n');
    } else if (mode === 'answer') {
      const offer = await readStdin();
      const result = await page.evaluate(async (sdp) => {
        try {
          const pc = new RTCPeerConnection({iceServers: []});
          await pc.setRemoteDescription({type: 'offer', sdp});
          await pc.setLocalDescription(await pc.createAnswer());
          return 'ACCEPTED\n' + pc.localDescription.sdp;
        } catch (e) {
          return 'REJECTED: ' + e;
        }
      }, offer);
      process.stdout.write(result + '\n');
    } else {
      process.stderr.write('usage: chromium_negotiate.js offer|answer\n');
      process.exitCode = 2;
    }
  } finally {
    await browser.close();
    fs.rmSync(profile, {recursive: true, force: true});
  }
})().catch((e) => {
  process.stdout.write('REJECTED: ' + e + '\n');
  process.exitCode = 1;
});
