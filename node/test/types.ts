// Compiled with `tsc --noEmit --strict` by `npm test`: calls every declaration
// of index.d.ts, and each @ts-expect-error row must be refused (a wrong
// argument kind or a result used as the wrong type).
import {
  zolvanVideo, zolvanRoom, stTest1, getSDKVersion, getCurrentProcessId, getErrorDescription,
  VexoEvent, VexoEventCallback, VexoEventName, VexoDAREvuro, VexoRTCRoom,
  VexoRoomEvent, VexoRoomEventCallback, VexoRoomConfig,
} from '..';

const callback: VexoEventCallback = (event: VexoEvent) => {
  const name: VexoEventName = event.Type;
  // Absent for the events of VexoBareEventName.
  const fields: Record<string, unknown> | undefined = event.Object;
  void name, void fields;
  // "Type" fixes the shape of "Object".
  if (event.Type === 'onWarning') {
    const code: number = event.Object.code;
    void code;
  } else if (event.Type === 'onLogout' || event.Type === 'onASRSuccess') {
    // @ts-expect-error these events carry no "Object"
    const none: Record<string, unknown> = event.Object;
    void none;
  } else if (event.Type === 'onRecordingProgressUpdate') {
    const size: number = event.Object.process.file_size;
    const file: string = event.Object.info.file_path;
    void size, void file;
  } else if (event.Type === 'onUserBinaryMessageReceivedOutsideRoom') {
    const message: string = event.Object.message;
    void message;
  } else if (event.Type === 'onPerformanceAlarms') {
    const rate: number = event.Object.data.frame_rate;
    const room: string = event.Object.room_id;
    void rate, void room;
  } else if (event.Type === 'onSimulcastSubscribeFallback') {
    const screen: boolean = event.Object.is_screen;
    // @ts-expect-error the user id is a string
    const uidNumber: number = event.Object.uid;
    void screen, void uidNumber;
  } else if (event.Type === 'onLocalVideoFrame' || event.Type === 'onPublicStreamVideoFrame') {
    const y: Buffer = event.Object.plane_y;
    const width: number = event.Object.width;
    const stream: string = event.Object.public_stream_id;
    void y, void width, void stream;
  } else if (event.Type === 'OnRecordAudioFrame') {
    const samples: Buffer = event.Object.audio_frame.buffer;
    const mute: boolean = event.Object.audio_frame.mute;
    void samples, void mute;
  } else if (event.Type === 'onSysStats') {
    const memory: number = event.Object.full_memory;
    void memory;
  }
};
// @ts-expect-error "onRecordAudioFrame" is delivered as "OnRecordAudioFrame"
const wrongAudio: VexoEventName = 'onRecordAudioFrame';
void wrongAudio;

const n: number = stTest1();
const version: string = getSDKVersion();
const pid: string = getCurrentProcessId();
const text: string = getErrorDescription(-1000);
// @ts-expect-error the code is a number
getErrorDescription('-1000');
// @ts-expect-error the process id is a string
const pidNumber: number = getCurrentProcessId();
void n, void version, void pid, void text, void pidNumber;

const video: VexoDAREvuro = new zolvanVideo();
const nothing: void = video.test1();
const created: number = video.createDAREvuro('app', '/tmp', callback, '{}');
// @ts-expect-error app_id is a string
video.createDAREvuro(1234, '/tmp', callback, '{}');
// @ts-expect-error the callback is a function
video.createDAREvuro('app', '/tmp', 42, '{}');
// @ts-expect-error an event name outside the union
const wrongEvent: VexoEventCallback = (event: { Type: 'onNoSuchEvent'; Object: {} }) => void event;
const destroyed: number = video.destroyDAREvuro();
video.setBusinessId('biz');
// @ts-expect-error business_id is a string
video.setBusinessId(5);
video.startNetworkDetection(true, 500, false, 0);
// @ts-expect-error the flags are booleans
video.startNetworkDetection(1, 500, false, 0);
video.stopNetworkDetection();
video.feedback([1, 3, 12], 'description');
// @ts-expect-error the options are an array
video.feedback('1,3', 'description');
video.setRuntimeParameters('{}');
// @ts-expect-error the parameters are JSON text
video.setRuntimeParameters({});
video.setRemoteUserPriority('room', 'user', 200);
// @ts-expect-error user_id is a string
video.setRemoteUserPriority('room', 7, 200);
void nothing, void created, void destroyed, void wrongEvent;

// The methods of later releases answer their empty value for now.
const v_setPlaybackVolume: number = video.setPlaybackVolume(50);
// @ts-expect-error the argument kinds are checked
video.setPlaybackVolume('50');
const v_muteAudioPlayback: number = video.muteAudioPlayback(1);
// @ts-expect-error the argument kinds are checked
video.muteAudioPlayback(true);
const v_startAudioCapture: number = video.startAudioCapture();
const v_stopAudioCapture: number = video.stopAudioCapture();
const v_setAudioProfile: number = video.setAudioProfile(3);
// @ts-expect-error the argument kinds are checked
video.setAudioProfile();
const v_setVoiceChangerType: number = video.setVoiceChangerType(2);
const v_setVoiceReverbType: number = video.setVoiceReverbType(1);
const v_setRemoteAudioPlaybackVolume: number = video.setRemoteAudioPlaybackVolume('room', 'user', 100);
// @ts-expect-error the argument kinds are checked
video.setRemoteAudioPlaybackVolume('room', 'user', '100');
const v_startVideoCapture: number = video.startVideoCapture();
const v_stopVideoCapture: number = video.stopVideoCapture();
const v_setVideoEncoderConfig: number = video.setVideoEncoderConfig([{ width: 640, height: 360, frameRate: 15, maxBitrate: 800, encoderPreference: 2 }]);
// @ts-expect-error the argument kinds are checked
video.setVideoEncoderConfig({ width: 640, height: 360, frameRate: 15, maxBitrate: 800, encoderPreference: 2 });
const v_switchCamera: number = video.switchCamera(0);
// @ts-expect-error the argument kinds are checked
video.switchCamera('0');
const v_setLocalVideoMirrorType: number = video.setLocalVideoMirrorType(1);
const v_sendSEIMessage: number = video.sendSEIMessage(0, Buffer.from('sei'), 1) + video.sendSEIMessage(1, new Int32Array(2), 0);
// @ts-expect-error the argument kinds are checked
video.sendSEIMessage(0, [1, 2], 1);
const v_setScreenVideoEncoderConfig: number = video.setScreenVideoEncoderConfig({ width: 640, height: 360, frameRate: 15, maxBitrate: 800, encoderPreference: 2 });
// @ts-expect-error the argument kinds are checked
video.setScreenVideoEncoderConfig([{ width: 640, height: 360, frameRate: 15, maxBitrate: 800, encoderPreference: 2 }]);
const v_setMaxVideoEncoderConfig: number = video.setMaxVideoEncoderConfig({ width: 640, height: 360, frameRate: 15, maxBitrate: 800, encoderPreference: 2 });
// @ts-expect-error the argument kinds are checked
video.setMaxVideoEncoderConfig({ width: 640 });
const v_setVideoCaptureConfig: number = video.setVideoCaptureConfig({ capturePreference: 1, width: 1280, height: 720, frameRate: 30 });
// @ts-expect-error the argument kinds are checked
video.setVideoCaptureConfig('1280x720');
const v_enableSimulcastMode: number = video.enableSimulcastMode(true);
// @ts-expect-error the argument kinds are checked
video.enableSimulcastMode(1);
const v_setScreenAudioStreamIndex: number = video.setScreenAudioStreamIndex(1);
const v_startScreenAudioCapture: number = video.startScreenAudioCapture();
const v_startMacScreenAudioCapture: number = video.startMacScreenAudioCapture('');
// @ts-expect-error the argument kinds are checked
video.startMacScreenAudioCapture(5);
const v_stopScreenAudioCapture: number = video.stopScreenAudioCapture();
const v_startScreenVideoCapture: number = video.startScreenVideoCapture(video.getScreenCaptureSourceList()[0], { region_rect: { x: 0, y: 0, width: 0, height: 0 }, capture_mouse_cursor: 0, filter_config: [], highlight_config: {} });
const v_updateScreenCaptureRegion: number = video.updateScreenCaptureRegion({ x: 0, y: 0, width: 640, height: 360 });
const v_updateScreenCaptureHighlightConfig: number = video.updateScreenCaptureHighlightConfig({ enable_highlight: true, border_color: 0xff29cca3, border_width: 4 });
const v_updateScreenCaptureMouseCursor: number = video.updateScreenCaptureMouseCursor(1);
const v_updateScreenCaptureFilterConfig: number = video.updateScreenCaptureFilterConfig([12, '7']);
const v_stopScreenVideoCapture: number = video.stopScreenVideoCapture();
const v_getScreenCaptureSourceList: import('..').ScreenCaptureSource[] = video.getScreenCaptureSourceList();
const v_getThumbnail: import('..').PictureResult | Record<string, never> = video.getThumbnail(2, v_getScreenCaptureSourceList[0].source_id, 320, 180);
const v_getWindowAppIcon: import('..').PictureResult | Record<string, never> = video.getWindowAppIcon(1, 32, 32);
const v_setCaptureVolume: number = video.setCaptureVolume(0, 80);
// @ts-expect-error the argument kinds are checked
video.setCaptureVolume(0);
const v_startAudioMixing: number = video.startAudioMixing(1, 'a.wav', { type: 2, play_count: 1, position: 0, callback_on_progress_interval: 100 });
// @ts-expect-error the argument kinds are checked
video.startAudioMixing(1, 'a.wav');
const v_stopAudioMixing: number = video.stopAudioMixing(1);
// @ts-expect-error the argument kinds are checked
video.stopAudioMixing('1');
const v_pauseAudioMixing: number = video.pauseAudioMixing(1);
const v_resumeAudioMixing: number = video.resumeAudioMixing(1);
const v_setAudioMixingVolume: number = video.setAudioMixingVolume(1, 100, 2);
const v_getAudioMixingDuration: number = video.getAudioMixingDuration(1);
const v_getAudioMixingCurrentPosition: number = video.getAudioMixingCurrentPosition(1);
const v_setAudioMixingPosition: number = video.setAudioMixingPosition(1, 500);
const v_preloadAudioMixing: number = video.preloadAudioMixing(1, 'a.wav');
// @ts-expect-error the argument kinds are checked
video.preloadAudioMixing(1);
const v_unloadAudioMixing: number = video.unloadAudioMixing(1);
const v_setAudioMixingDualMonoMode: number = video.setAudioMixingDualMonoMode(1, 2);
const v_setAudioMixingPitch: number = video.setAudioMixingPitch(1, 2);
const v_setAudioMixingPlaybackSpeed: number = video.setAudioMixingPlaybackSpeed(1, 150);
const v_setAudioMixingLoudness: number = video.setAudioMixingLoudness(1, 0.5);
const v_setAudioMixingProgressInterval: number = video.setAudioMixingProgressInterval(1, 100);
const v_getAudioTrackCount: number = video.getAudioTrackCount(1);
const v_selectAudioTrack: number = video.selectAudioTrack(1, 0);
const v_enumerateVideoCaptureDevices: { device_name: string; device_id: string }[] = video.enumerateVideoCaptureDevices();
const v_setVideoCaptureDevice: number = video.setVideoCaptureDevice('cam');
const v_getVideoCaptureDevice: string = video.getVideoCaptureDevice();
const v_enumerateAudioPlaybackDevices: { device_name: string; device_id: string }[] = video.enumerateAudioPlaybackDevices();
const v_enumerateAudioCaptureDevices: { device_name: string; device_id: string }[] = video.enumerateAudioCaptureDevices();
const v_setAudioPlaybackDevice: number = video.setAudioPlaybackDevice('sink');
// @ts-expect-error the argument kinds are checked
video.setAudioPlaybackDevice(1);
const v_setAudioCaptureDevice: number = video.setAudioCaptureDevice('source');
const v_getAudioPlaybackDevice: string = video.getAudioPlaybackDevice();
const v_getAudioCaptureDevice: string = video.getAudioCaptureDevice();
const v_setAudioPlaybackDeviceVolume: number = video.setAudioPlaybackDeviceVolume(50);
const v_getAudioPlaybackDeviceVolume: number = video.getAudioPlaybackDeviceVolume();
const v_setAudioCaptureDeviceVolume: number = video.setAudioCaptureDeviceVolume(50);
const v_getAudioCaptureDeviceVolume: number = video.getAudioCaptureDeviceVolume();
const v_startEchoTest: number = video.startEchoTest({ audioPropertiesReportInterval: 100, uid: 'u', roomId: 'r', token: 't' }, 2000);
// @ts-expect-error the argument kinds are checked
video.startEchoTest({ uid: 'u' }, 2000);
const v_stopEchoTest: number = video.stopEchoTest();
const v_initAudioPlaybackDeviceForTest: number = video.initAudioPlaybackDeviceForTest('speaker');
// @ts-expect-error the argument kinds are checked
video.initAudioPlaybackDeviceForTest(1);
const v_initAudioCaptureDeviceForTest: number = video.initAudioCaptureDeviceForTest('mic');
const v_setAudioPlaybackDeviceMute: number = video.setAudioPlaybackDeviceMute(true);
// @ts-expect-error the argument kinds are checked
video.setAudioPlaybackDeviceMute('true');
const v_getAudioPlaybackDeviceMute: boolean = video.getAudioPlaybackDeviceMute();
const v_setAudioCaptureDeviceMute: number = video.setAudioCaptureDeviceMute(false);
const v_getAudioCaptureDeviceMute: boolean = video.getAudioCaptureDeviceMute();
const v_startAudioPlaybackDeviceTest: number = video.startAudioPlaybackDeviceTest('a.wav', 100);
const v_stopAudioPlaybackDeviceTest: number = video.stopAudioPlaybackDeviceTest();
const v_enableAudioPropertiesReport: number = video.enableAudioPropertiesReport(1000, false, true);
// @ts-expect-error the argument kinds are checked
video.enableAudioPropertiesReport(1000, 1, true);
const v_setLocalVoicePitch: number = video.setLocalVoicePitch(2);
// @ts-expect-error the argument kinds are checked
video.setLocalVoicePitch('2');
const v_followSystemCaptureDevice: number = video.followSystemCaptureDevice(false);
const v_followSystemPlaybackDevice: number = video.followSystemPlaybackDevice(true);
// @ts-expect-error the argument kinds are checked
video.followSystemPlaybackDevice(1);
const v_enableVocalInstrumentBalance: number = video.enableVocalInstrumentBalance(true);
// @ts-expect-error the argument kinds are checked
video.enableVocalInstrumentBalance(1);
const v_disableBackground: number = video.disableBackground();
const v_setBackgroundSticker: number = video.setBackgroundSticker('/m/sticker.png', { source_type: 1, source_color: 0, source_path: '/b/room.jpg' });
const v_setVideoWatermark: number = video.setVideoWatermark(0, '/w/logo.png', { visibleInPreview: true, positionInLandscapeMode: { x: 0, y: 0, width: 0.2, height: 0.1 }, positionInPortraitMode: { x: 0, y: 0, width: 0.1, height: 0.2 } });
const v_clearVideoWatermark: number = video.clearVideoWatermark(0);
const v_enableEffect: number = video.enableEffect(true);
const v_enableEffectBeauty: number = video.enableEffectBeauty(false);
const v_setBeautyIntensity: number = video.setBeautyIntensity(1, 0.5);
const v_setAlgoModelPath: number = video.setAlgoModelPath('/opt/models');
const v_setEffectNodes: number = video.setEffectNodes(['/r/beauty']);
const v_updateNode: number = video.updateNode('/r/beauty', 'whiten', 0.5);
const v_setColorFilter: number = video.setColorFilter('/r/filter');
const v_setColorFilterIntensity: number = video.setColorFilterIntensity(0.5);
const v_setPublishFallbackOption: number = video.setPublishFallbackOption(1);
const v_setSubscribeFallbackOption: number = video.setSubscribeFallbackOption(1);
const v_startFileRecording: number = video.startFileRecording(0, { dir_path: '/tmp/rec', file_type: 1 }, 0);
const v_stopFileRecording: number = video.stopFileRecording(0);
const v_startASR: number = video.startASR({ app_id: 'a', user_id: 'u', authorization_type: 0, access_token: 't', secret_key: 's', cluster: 'c' });
const v_stopASR: number = video.stopASR();
const v_login: number = video.login('token', 'u1');
const v_logout: number = video.logout();
const v_updateLoginToken: number = video.updateLoginToken('token');
const v_setServerParams: number = video.setServerParams('signature', 'https://app.test');
const v_sendUserMessageOutsideRoom: number = video.sendUserMessageOutsideRoom('u2', 'hi', 0);
const v_sendUserBinaryMessageOutsideRoom: number = video.sendUserBinaryMessageOutsideRoom('u2', 2, new Int16Array(1), 0);
const v_sendServerMessage: number = video.sendServerMessage('hi');
const v_sendServerBinaryMessage: number = video.sendServerBinaryMessage(1, Buffer.from('a'));
const v_getPeerOnlineStatus: number = video.getPeerOnlineStatus('u2');
const v_setEncryptInfo: number = video.setEncryptInfo(1, 'key');
const v_startLiveTranscoding: number = video.startLiveTranscoding('t1', { room_id: 'r', user_id: 'u', uri: 'rtmp://x', audio_param: { i32_sample_rate: 48000, i32_channel_num: 2, i32_bitrate_kbps: 64, audio_codec_profile: 0 }, video_param: { i32_width: 640, i32_height: 360, i32_fps: 15, i32_gop: 30, i32_bitrate_kbps: 800, video_codec_profile: 0, lowLatency: false }, app_data: '', background_color: '#000000', layout_regions: [] });
const v_stopLiveTranscoding: number = video.stopLiveTranscoding('t1');
const v_updateLiveTranscoding: number = video.updateLiveTranscoding('t1', { room_id: 'r', user_id: 'u', uri: 'rtmp://x', audio_param: { i32_sample_rate: 48000, i32_channel_num: 2, i32_bitrate_kbps: 64, audio_codec_profile: 0 }, video_param: { i32_width: 640, i32_height: 360, i32_fps: 15, i32_gop: 30, i32_bitrate_kbps: 800, video_codec_profile: 0, lowLatency: false }, app_data: '', background_color: '#000000', layout_regions: [] });
const v_startPushSingleStreamToCDN: number = video.startPushSingleStreamToCDN('t1', { room_id: 'r', uri: 'rtmp://x', user_id: 'u', is_screen_stream: false });
const v_stopPushStreamToCDN: number = video.stopPushStreamToCDN('t1');
const v_startPushPublicStream: number = video.startPushPublicStream('ps1', { background_image_uri: '', mode: 0, room_id: 'r', audio_param: { sample_rate: 48000, channel_num: 2, bitrate_kbps: 64 }, video_param: { width: 640, height: 360, fps: 15, bitrate_kpbs: 800 }, layout_regions: [] });
const v_stopPushPublicStream: number = video.stopPushPublicStream('ps1');
const v_updatePublicStreamParam: number = video.updatePublicStreamParam('ps1', { background_image_uri: '', mode: 0, room_id: 'r', audio_param: { sample_rate: 48000, channel_num: 2, bitrate_kbps: 64 }, video_param: { width: 640, height: 360, fps: 15, bitrate_kpbs: 800 }, layout_regions: [] });
const v_startPlayPublicStream: number = video.startPlayPublicStream('ps1');
const v_stopPlayPublicStream: number = video.stopPlayPublicStream('ps1');
const v_setPublicStreamVideoSink: number = video.setPublicStreamVideoSink('s1');
// @ts-expect-error the stream id is a string
video.setPublicStreamVideoSink(5);
const v_unsetPublicStreamVideoSink: number = video.unsetPublicStreamVideoSink('s1');
// @ts-expect-error a getter of a device id returns a string
const wrongDevice: number = video.getAudioCaptureDevice();

const roomCallback: VexoRoomEventCallback = (event: VexoRoomEvent) => {
  if (event.Type === 'onUserJoined') {
    const uid: string = event.Object.user_info.uid;
    // @ts-expect-error the user id is only inside "user_info"
    const topUid: string = event.Object.uid;
    void uid, void topUid;
  } else if (event.Type === 'onStreamSubscribed') {
    const index: number = event.Object.info['video_index\u00a0'];
    // @ts-expect-error the video index key ends in a no-break space
    const plain: number = event.Object.info.video_index;
    void index, void plain;
  } else if (event.Type === 'onNetworkQuality') {
    const rx: number = event.Object.remoteQualities[0].rx_quality;
    void rx;
  } else if (event.Type === 'onRangeAudioInfo') {
    const factor: number = event.Object.range_audio_info[0].factor;
    void factor;
  } else if (event.Type === 'onRoomStats') {
    const bytes: number = event.Object.tx_bytes;
    void bytes;
  }
};
const mediaCallback: VexoEventCallback = (event: VexoEvent) => {
  if (event.Type === 'onRemoteAudioPropertiesReport') {
    const spectrum: number[] = event.Object.audio_properties_infos[0].audio_properties_info.spectrum;
    const user: string = event.Object.audio_properties_infos[0].stream_key.user_id;
    void spectrum, void user;
  } else if (event.Type === 'onSEIMessageReceived') {
    const message: string = event.Object.message;
    void message;
  } else if (event.Type === 'onFirstRemoteAudioFrame') {
    // @ts-expect-error the first remote audio frame has no nested key
    const nested: unknown = event.Object.key.user_id;
    void nested;
  }
};
void mediaCallback;
const room: VexoRTCRoom = new zolvanRoom('room', roomCallback);
// @ts-expect-error the room id is a string
new zolvanRoom(5, roomCallback);
const join: VexoRoomConfig = {
  room_profile_type: 0, is_auto_subscribe_audio: true, is_auto_subscribe_video: false, is_auto_publish: true,
  remote_video_config: { framerate: 15, resolution_width: 640, resolution_height: 360 },
};
const r_getRoomId: string = room.getRoomId();
const r_destroy: number = room.destroy();
const r_joinRoom: number = room.joinRoom('', { uid: 'me', extra_info: '' }, join);
// @ts-expect-error the user info is an object
room.joinRoom('', 'me', join);
const r_leaveRoom: number = room.leaveRoom();
const r_setUserVisibility: number = room.setUserVisibility(true);
const r_setMultiDeviceAVSync: number = room.setMultiDeviceAVSync('audio-user');
const r_updateToken: number = room.updateToken('token');
const r_setRemoteVideoConfig: number = room.setRemoteVideoConfig('u', join.remote_video_config);
const r_publishStream: number = room.publishStream(3);
const r_unpublishStream: number = room.unpublishStream(3);
const r_publishScreen: number = room.publishScreen(2);
const r_unpublishScreen: number = room.unpublishScreen(2);
const r_subscribeStream: number = room.subscribeStream('u', 3);
const r_unsubscribeStream: number = room.unsubscribeStream('u', 3);
const r_subscribeScreen: number = room.subscribeScreen('u', 2);
const r_unsubscribeScreen: number = room.unsubscribeScreen('u', 2);
const r_pauseAllSubscribedStream: number = room.pauseAllSubscribedStream(2);
const r_resumeAllSubscribedStream: number = room.resumeAllSubscribedStream(2);
const r_sendUserMessage: number = room.sendUserMessage('u', 'hello', 0);
const r_sendUserBinaryMessage: number = room.sendUserBinaryMessage('u', 3, new Uint8Array(3), 0);
// @ts-expect-error the data is a typed array
room.sendUserBinaryMessage('u', 3, [1, 2, 3], 0);
const r_sendRoomMessage: number = room.sendRoomMessage('hello');
const r_sendRoomBinaryMessage: number = room.sendRoomBinaryMessage(2, Buffer.from('hi'));
const r_startForwardStreamToRooms: number = room.startForwardStreamToRooms({ forward_stream_dests: [{ room_id: 'b', token: 't' }] });
const r_updateForwardStreamToRooms: number = room.updateForwardStreamToRooms({ forward_stream_dests: [] });
const r_stopForwardStreamToRooms: number = room.stopForwardStreamToRooms();
const r_pauseForwardStreamToAllRooms: number = room.pauseForwardStreamToAllRooms();
const r_resumeForwardStreamToAllRooms: number = room.resumeForwardStreamToAllRooms();
const r_enableRangeAudio: number = room.enableRangeAudio(true);
const r_updateReceiveRange: number = room.updateReceiveRange({ min: 10, max: 50 });
const r_updateRangePosition: number = room.updateRangePosition({ x: 1, y: 2, z: 3 });
const r_registerRangeAudioObserver: number = room.registerRangeAudioObserver();
const r_setAttenuationModel: number = room.setAttenuationModel(1, 0.5);
const r_enableSpatialAudio: number = room.enableSpatialAudio(false);
const r_updateSpatialPosition: number = room.updateSpatialPosition({ x: 1, y: 2, z: 3 });
const r_updateSelfOrientation: number = room.updateSelfOrientation({
  forward: { x: 1, y: 0, z: 0 }, right: { x: 0, y: 1, z: 0 }, up: { x: 0, y: 0, z: 1 },
});
const r_disableRemoteOrientation: number = room.disableRemoteOrientation();

void [
  v_setPlaybackVolume, v_muteAudioPlayback, v_startAudioCapture, v_stopAudioCapture,
  v_setAudioProfile, v_setVoiceChangerType, v_setVoiceReverbType, v_setRemoteAudioPlaybackVolume,
  v_startVideoCapture, v_stopVideoCapture, v_setVideoEncoderConfig, v_switchCamera,
  v_setLocalVideoMirrorType, v_sendSEIMessage, v_setScreenVideoEncoderConfig, v_setMaxVideoEncoderConfig,
  v_setVideoCaptureConfig, v_enableSimulcastMode, v_setScreenAudioStreamIndex, v_startScreenAudioCapture,
  v_startMacScreenAudioCapture, v_stopScreenAudioCapture, v_startScreenVideoCapture, v_updateScreenCaptureRegion,
  v_updateScreenCaptureHighlightConfig, v_updateScreenCaptureMouseCursor, v_updateScreenCaptureFilterConfig, v_stopScreenVideoCapture,
  v_getScreenCaptureSourceList, v_getThumbnail, v_getWindowAppIcon, v_setCaptureVolume,
  v_startAudioMixing, v_stopAudioMixing, v_pauseAudioMixing, v_resumeAudioMixing,
  v_setAudioMixingVolume, v_getAudioMixingDuration, v_getAudioMixingCurrentPosition, v_setAudioMixingPosition,
  v_preloadAudioMixing, v_unloadAudioMixing, v_setAudioMixingDualMonoMode, v_setAudioMixingPitch,
  v_setAudioMixingPlaybackSpeed, v_setAudioMixingLoudness, v_setAudioMixingProgressInterval, v_getAudioTrackCount,
  v_selectAudioTrack, v_enumerateVideoCaptureDevices, v_setVideoCaptureDevice, v_getVideoCaptureDevice,
  v_enumerateAudioPlaybackDevices, v_enumerateAudioCaptureDevices, v_setAudioPlaybackDevice, v_setAudioCaptureDevice,
  v_getAudioPlaybackDevice, v_getAudioCaptureDevice, v_setAudioPlaybackDeviceVolume, v_getAudioPlaybackDeviceVolume,
  v_setAudioCaptureDeviceVolume, v_getAudioCaptureDeviceVolume, v_startEchoTest, v_stopEchoTest,
  v_initAudioPlaybackDeviceForTest, v_initAudioCaptureDeviceForTest, v_setAudioPlaybackDeviceMute, v_getAudioPlaybackDeviceMute,
  v_setAudioCaptureDeviceMute, v_getAudioCaptureDeviceMute, v_startAudioPlaybackDeviceTest, v_stopAudioPlaybackDeviceTest,
  v_enableAudioPropertiesReport, v_setLocalVoicePitch, v_followSystemCaptureDevice, v_followSystemPlaybackDevice,
  v_enableVocalInstrumentBalance, v_disableBackground, v_setBackgroundSticker, v_setVideoWatermark,
  v_clearVideoWatermark, v_enableEffect, v_enableEffectBeauty, v_setBeautyIntensity,
  v_setAlgoModelPath, v_setEffectNodes, v_updateNode, v_setColorFilter,
  v_setColorFilterIntensity, v_setPublishFallbackOption, v_setSubscribeFallbackOption, v_startFileRecording,
  v_stopFileRecording, v_startASR, v_stopASR, v_login,
  v_logout, v_updateLoginToken, v_setServerParams, v_sendUserMessageOutsideRoom,
  v_sendUserBinaryMessageOutsideRoom, v_sendServerMessage, v_sendServerBinaryMessage, v_getPeerOnlineStatus,
  v_setEncryptInfo, v_startLiveTranscoding, v_stopLiveTranscoding, v_updateLiveTranscoding,
  v_startPushSingleStreamToCDN, v_stopPushStreamToCDN, v_startPushPublicStream, v_stopPushPublicStream,
  v_updatePublicStreamParam, v_startPlayPublicStream, v_stopPlayPublicStream, v_setPublicStreamVideoSink,
  v_unsetPublicStreamVideoSink, r_getRoomId, r_destroy, r_joinRoom,
  r_leaveRoom, r_setUserVisibility, r_setMultiDeviceAVSync, r_updateToken,
  r_setRemoteVideoConfig, r_publishStream, r_unpublishStream, r_publishScreen,
  r_unpublishScreen, r_subscribeStream, r_unsubscribeStream, r_subscribeScreen,
  r_unsubscribeScreen, r_pauseAllSubscribedStream, r_resumeAllSubscribedStream, r_sendUserMessage,
  r_sendUserBinaryMessage, r_sendRoomMessage, r_sendRoomBinaryMessage, r_startForwardStreamToRooms,
  r_updateForwardStreamToRooms, r_stopForwardStreamToRooms, r_pauseForwardStreamToAllRooms, r_resumeForwardStreamToAllRooms,
  r_enableRangeAudio, r_updateReceiveRange, r_updateRangePosition, r_registerRangeAudioObserver,
  r_setAttenuationModel, r_enableSpatialAudio, r_updateSpatialPosition, r_updateSelfOrientation,
  r_disableRemoteOrientation, wrongDevice,
];
