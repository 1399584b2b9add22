'use strict';
// The module's exports, the classes' method tables and the module functions.
const test = require('node:test');
const assert = require('node:assert');
const fs = require('fs');
const path = require('path');
const { packageDir } = require('./helpers');
const sdk = require('..');
const native = require(path.join(packageDir, 'build', 'Release', 'talvik_meeting_sdk.node'));

const VIDEO_METHODS = [
  'test1', 'createDAREvuro', 'destroyDAREvuro', 'setBusinessId', 'setPlaybackVolume',
  'muteAudioPlayback', 'startAudioCapture', 'stopAudioCapture', 'setAudioProfile',
  'setVoiceChangerType', 'setVoiceReverbType', 'setRemoteAudioPlaybackVolume',
  'startVideoCapture', 'stopVideoCapture', 'setVideoEncoderConfig', 'switchCamera',
  'setLocalVideoMirrorType', 'sendSEIMessage', 'setScreenVideoEncoderConfig',
  'setMaxVideoEncoderConfig', 'setVideoCaptureConfig', 'enableSimulcastMode',
  'setScreenAudioStreamIndex', 'startScreenAudioCapture', 'startMacScreenAudioCapture',
  'stopScreenAudioCapture', 'startScreenVideoCapture', 'updateScreenCaptureRegion',
  'updateScreenCaptureHighlightConfig', 'updateScreenCaptureMouseCursor',
  'updateScreenCaptureFilterConfig', 'stopScreenVideoCapture', 'getScreenCaptureSourceList',
  'getThumbnail', 'getWindowAppIcon', 'setCaptureVolume', 'startAudioMixing',
  'stopAudioMixing', 'pauseAudioMixing', 'resumeAudioMixing', 'setAudioMixingVolume',
  'getAudioMixingDuration', 'getAudioMixingCurrentPosition', 'setAudioMixingPosition',
  'preloadAudioMixing', 'unloadAudioMixing', 'setAudioMixingDualMonoMode',
  'setAudioMixingPitch', 'setAudioMixingPlaybackSpeed', 'setAudioMixingLoudness',
  'setAudioMixingProgressInterval', 'getAudioTrackCount', 'selectAudioTrack',
  'enumerateVideoCaptureDevices', 'setVideoCaptureDevice', 'getVideoCaptureDevice',
  'enumerateAudioPlaybackDevices', 'enumerateAudioCaptureDevices', 'setAudioPlaybackDevice',
  'setAudioCaptureDevice', 'getAudioPlaybackDevice', 'getAudioCaptureDevice',
  'setAudioPlaybackDeviceVolume', 'getAudioPlaybackDeviceVolume', 'setAudioCaptureDeviceVolume',
  'getAudioCaptureDeviceVolume', 'startEchoTest', 'stopEchoTest',
  'initAudioPlaybackDeviceForTest', 'initAudioCaptureDeviceForTest',
  'setAudioPlaybackDeviceMute', 'getAudioPlaybackDeviceMute', 'setAudioCaptureDeviceMute',
  'getAudioCaptureDeviceMute', 'startAudioPlaybackDeviceTest', 'stopAudioPlaybackDeviceTest',
  'enableAudioPropertiesReport', 'setLocalVoicePitch', 'followSystemCaptureDevice',
  'followSystemPlaybackDevice', 'enableVocalInstrumentBalance', 'disableBackground',
  'setBackgroundSticker', 'setVideoWatermark', 'clearVideoWatermark', 'enableEffect',
  'enableEffectBeauty', 'setBeautyIntensity', 'setAlgoModelPath', 'setEffectNodes',
  'updateNode', 'setColorFilter', 'setColorFilterIntensity', 'setPublishFallbackOption',
  'setSubscribeFallbackOption', 'setRemoteUserPriority', 'startNetworkDetection',
  'stopNetworkDetection', 'feedback', 'setRuntimeParameters', 'startFileRecording',
  'stopFileRecording', 'startASR', 'stopASR', 'login', 'logout', 'updateLoginToken',
  'setServerParams', 'sendUserMessageOutsideRoom', 'sendUserBinaryMessageOutsideRoom',
  'sendServerMessage', 'sendServerBinaryMessage', 'getPeerOnlineStatus', 'setEncryptInfo',
  'startLiveTranscoding', 'stopLiveTranscoding', 'updateLiveTranscoding',
  'startPushSingleStreamToCDN', 'stopPushStreamToCDN', 'startPushPublicStream',
  'stopPushPublicStream', 'updatePublicStreamParam', 'startPlayPublicStream',
  'stopPlayPublicStream', 'setPublicStreamVideoSink', 'unsetPublicStreamVideoSink',
];

const ROOM_METHODS = [
  'getRoomId', 'destroy', 'joinRoom', 'leaveRoom', 'setUserVisibility', 'setMultiDeviceAVSync',
  'updateToken', 'setRemoteVideoConfig', 'publishStream', 'unpublishStream', 'publishScreen',
  'unpublishScreen', 'subscribeStream', 'unsubscribeStream', 'subscribeScreen',
  'unsubscribeScreen', 'pauseAllSubscribedStream', 'resumeAllSubscribedStream',
  'sendUserMessage', 'sendUserBinaryMessage', 'sendRoomMessage', 'sendRoomBinaryMessage',
  'startForwardStreamToRooms', 'updateForwardStreamToRooms', 'stopForwardStreamToRooms',
  'pauseForwardStreamToAllRooms', 'resumeForwardStreamToAllRooms', 'enableRangeAudio',
  'updateReceiveRange', 'updateRangePosition', 'registerRangeAudioObserver',
  'setAttenuationModel', 'enableSpatialAudio', 'updateSpatialPosition',
  'updateSelfOrientation', 'disableRemoteOrientation',
];

const EXPORTS = ['zolvanVideo', 'zolvanRoom', 'stTest1', 'getSDKVersion',
  'getCurrentProcessId', 'getErrorDescription'];

// The method names index.d.ts declares inside `declare class <name> {`.
function declaredMethods(className) {
  const text = fs.readFileSync(path.join(packageDir, 'index.d.ts'), 'utf8');
  const start = text.indexOf(`declare class ${className} {`);
  assert.ok(start >= 0, `index.d.ts declares ${className}`);
  const body = text.slice(start, text.indexOf('\n}', start));
  return [...body.matchAll(/^  (\w+)\(/gm)].map((m) => m[1]).filter((n) => n !== 'constructor');
}

test('require yields exactly the six exports, in order', () => {
  assert.deepStrictEqual(Object.keys(sdk), EXPORTS);
  assert.deepStrictEqual(Object.keys(native), EXPORTS);
  for (const name of EXPORTS) assert.strictEqual(sdk[name], native[name]);
  assert.strictEqual(sdk.zolvanVideo.name, 'VexoDAREvuro');
  assert.strictEqual(sdk.zolvanRoom.name, 'VexoRTCRoom');
  for (const name of EXPORTS.slice(2)) assert.strictEqual(sdk[name].name, '');
});

test('the classes define their methods in table order with default attributes', () => {
  for (const [cls, methods] of [[sdk.zolvanVideo, VIDEO_METHODS], [sdk.zolvanRoom, ROOM_METHODS]]) {
    const names = Object.getOwnPropertyNames(cls.prototype).filter((n) => n !== 'constructor');
    assert.deepStrictEqual(names, methods);
    for (const name of names) {
      const d = Object.getOwnPropertyDescriptor(cls.prototype, name);
      assert.deepStrictEqual([typeof d.value, d.writable, d.enumerable, d.configurable],
        ['function', false, false, false], name);
    }
    // No static members: only what every sloppy-mode function carries.
    assert.deepStrictEqual(Object.getOwnPropertyNames(cls).sort(),
      ['arguments', 'caller', 'length', 'name', 'prototype']);
  }
});

test('index.d.ts declares the same methods as the tables', () => {
  assert.deepStrictEqual(declaredMethods('VexoDAREvuro'), VIDEO_METHODS);
  assert.deepStrictEqual(declaredMethods('VexoRTCRoom'), ROOM_METHODS);
});

test('module functions', () => {
  assert.strictEqual(sdk.stTest1(), 0);
  assert.strictEqual(sdk.getSDKVersion(), '3.45.114');
  assert.strictEqual(sdk.getSDKVersion(), require('../package.json').version);
  const pid = sdk.getCurrentProcessId();
  assert.strictEqual(typeof pid, 'string');
  assert.strictEqual(pid, String(process.pid));
  assert.strictEqual(new sdk.zolvanVideo().test1(), undefined);
});

test('getErrorDescription', async (t) => {
  const known = sdk.getErrorDescription(-1000);
  assert.ok(known.length > 0 && known !== 'No description.', known);
  const cases = [
    // [argument, expected]
    [-1000, known],
    [-1000.7, known], // the fraction is cut
    [4294966296, known], // the same 32 bits as -1000
    [12345, 'No description.'],
    [0, 'No description.'],
    ['-1000', ''],
    [undefined, ''],
    [null, ''],
    [{}, ''],
  ];
  for (const [code, expected] of cases) {
    await t.test(`code ${JSON.stringify(code)}`, () => {
      assert.strictEqual(sdk.getErrorDescription(code), expected);
    });
  }
  assert.notStrictEqual(sdk.getErrorDescription(-2000), 'No description.');
});

test('methods without an engine answer -1 or their empty value', () => {
  const video = new sdk.zolvanVideo();
  const answers = {
    destroyDAREvuro: -1, setBusinessId: -1, startNetworkDetection: -1,
    stopNetworkDetection: -1, feedback: -1, setRuntimeParameters: -1,
    setRemoteUserPriority: -1, getVideoCaptureDevice: '', getAudioPlaybackDevice: '',
    getAudioCaptureDevice: '', getAudioPlaybackDeviceMute: false,
    // The volume getters answer the volume they read: 0 without an engine.
    getAudioPlaybackDeviceVolume: 0, getAudioCaptureDeviceVolume: 0,
    getAudioCaptureDeviceMute: false, enumerateVideoCaptureDevices: [],
    enumerateAudioPlaybackDevices: [], enumerateAudioCaptureDevices: [],
    getScreenCaptureSourceList: [], getThumbnail: {}, getWindowAppIcon: {},
  };
  for (const name of VIDEO_METHODS) {
    if (name === 'test1' || name === 'createDAREvuro') continue;
    if (name === 'unsetPublicStreamVideoSink') continue;
    if (name === 'stopLiveTranscoding' || name === 'stopPushStreamToCDN') {
      // Its task id is read before the engine test: one that is not a text
      // throws as well.
      assert.strictEqual(video[name]('a'), -1);
      assert.throws(() => video[name](), /A string was expected/);
      continue;
    }
    const expected = name in answers ? answers[name] : -1;
    assert.deepStrictEqual(video[name]('a', 1, true, 2), expected, name);
    assert.deepStrictEqual(video[name](), expected, name);
  }
  assert.strictEqual(video.setBusinessId('biz'), -1);
  assert.strictEqual(video.feedback([1, 2], 'x'), -1);
  // Without an engine there is no sink to unset: 0, unless the id is no text.
  assert.strictEqual(video.unsetPublicStreamVideoSink('a'), 0);
  assert.strictEqual(video.unsetPublicStreamVideoSink(), -1);
  const room = new sdk.zolvanRoom('room', () => {});
  for (const name of ROOM_METHODS) {
    assert.strictEqual(room[name](), name === 'getRoomId' ? '' : -1, name);
  }
});
