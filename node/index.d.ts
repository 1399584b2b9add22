// Types of the package talvik_meeting_sdk: the module exports exactly these
// six properties. Methods answer on the JavaScript thread; numbers are 0 on
// success and -1 (or a negative engine code) on failure.

/// <reference types="node" />

/** Names of the events the engine hands to the callback. */
export type VexoEventName =
  | 'OnMixedAudioFrame'
  | 'OnPlaybackAudioFrame'
  | 'OnRecordAudioFrame'
  | 'onASRError'
  | 'onASRSuccess'
  | 'onAVSyncStateChange'
  | 'onActiveSpeaker'
  | 'onAudioMixingPlayingProgress'
  | 'onAudioMixingStateChanged'
  | 'onAudioPlaybackDeviceTestVolume'
  | 'onAudioDeviceStateChanged'
  | 'onVideoDeviceStateChanged'
  | 'onAudioStreamBanned'
  | 'onConnectionStateChanged'
  | 'onEchoTestResult'
  | 'onError'
  | 'onFirstLocalAudioFrame'
  | 'onFirstPublicStreamAudioFrame'
  | 'onFirstPublicStreamVideoFrameDecoded'
  | 'onFirstRemoteAudioFrame'
  | 'onForwardStreamEvent'
  | 'onForwardStreamStateChanged'
  | 'onGetPeerOnlineStatus'
  | 'onLeaveRoom'
  | 'onLocalAudioPropertiesReport'
  | 'onLocalAudioStateChanged'
  | 'onLocalScreenFrame'
  | 'onLocalStreamStats'
  | 'onLocalVideoFrame'
  | 'onLocalVideoStateChanged'
  | 'onLogReport'
  | 'onLoginResult'
  | 'onLogout'
  | 'onMessage'
  | 'onNetworkDetectionResult'
  | 'onNetworkDetectionStopped'
  | 'onNetworkQuality'
  | 'onNetworkTypeChanged'
  | 'onPerformanceAlarms'
  | 'onPlayPublicStreamResult'
  | 'onPublicStreamSEIMessageReceived'
  | 'onPublicStreamVideoFrame'
  | 'onPushPublicStreamResult'
  | 'onRangeAudioInfo'
  | 'onRecordScreenAudioFrame'
  | 'onRecordingProgressUpdate'
  | 'onRecordingStateUpdate'
  | 'onRemoteAudioPropertiesReport'
  | 'onRemoteScreenFrame'
  | 'onRemoteStreamStats'
  | 'onRemoteUserAudioFrame'
  | 'onRemoteVideoFrame'
  | 'onRoomBinaryMessageReceived'
  | 'onRoomMessageReceived'
  | 'onRoomMessageSendResult'
  | 'onRoomStateChanged'
  | 'onRoomStats'
  | 'onSEIMessageReceived'
  | 'onServerMessageSendResult'
  | 'onServerParamsSetResult'
  | 'onSimulcastSubscribeFallback'
  | 'onStreamMixingEvent'
  | 'onStreamMixingVideoFrame'
  | 'onStreamPushEvent'
  | 'onStreamStateChanged'
  | 'onStreamSubscribed'
  | 'onSysStats'
  | 'onTokenWillExpire'
  | 'onUserBinaryMessageReceived'
  | 'onUserBinaryMessageReceivedOutsideRoom'
  | 'onUserJoined'
  | 'onUserLeave'
  | 'onUserMessageReceived'
  | 'onUserMessageReceivedOutsideRoom'
  | 'onUserMessageSendResult'
  | 'onUserMessageSendResultOutsideRoom'
  | 'onUserPublishScreen'
  | 'onUserPublishStream'
  | 'onUserUnpublishScreen'
  | 'onUserUnpublishStream'
  | 'onVideoStreamBanned'
  | 'onWarning';

/** A video frame event's fields: I420 planes whose rows are cut to a multiple of 8 pixels. */
export type VexoVideoFrameObject = {
  /** The room id (remote frames) or the public stream id; '' otherwise. */
  channel_id: string;
  /** The user id (remote frames) or the public stream id; '' otherwise. */
  user_id: string;
  /** The public stream id of "onPublicStreamVideoFrame"; '' otherwise. */
  public_stream_id: string;
  /** plane_size_y x height octets. */
  plane_y: Buffer;
  /** (plane_size_u x height) / 2 octets. */
  plane_u: Buffer;
  /** (plane_size_v x height) / 2 octets. */
  plane_v: Buffer;
  /** The delivered width: the frame's, rounded down to a multiple of 8 (0 for narrower frames). */
  width: number;
  height: number;
  /** Octets per row of each plane. */
  plane_size_y: number;
  plane_size_u: number;
  plane_size_v: number;
  /** Always 1 (I420). */
  format: number;
  rotation: number;
};

/** An audio frame event's fields. */
export type VexoAudioFrameObject = {
  audio_frame: {
    render_time_ms: number;
    sample_rate: number;
    channels: number;
    frame_type: number;
    /** The interleaved 16-bit samples. */
    buffer: Buffer;
    mute: boolean;
  };
};

/** The fields of the events whose shape is fixed, by event name, keys in delivery order. */
export type VexoEventObjects = {
  onWarning: { code: number };
  onError: { code: number };
  onLogReport: { log_type: string; log_content: string };
  onConnectionStateChanged: { state: number };
  /** Negative for an undetermined type. */
  onNetworkTypeChanged: { type: number };
  onSimulcastSubscribeFallback: {
    uid: string; is_screen: boolean; before_video_index: number; after_video_index: number;
    before_enable: boolean; after_enable: boolean; reason: number;
  };
  onPerformanceAlarms: {
    mode: number; room_id: string; reason: number;
    data: { width: number; height: number; frame_rate: number };
  };
  /** 64-bit values arrive as the nearest number. */
  onSysStats: {
    cpu_cores: number; cpu_app_usage: number; cpu_total_usage: number; memory_usage: number;
    full_memory: number; total_memory_usage: number; free_memory: number; memory_ratio: number;
    total_memory_ratio: number;
  };
  onNetworkDetectionResult: {
    type: number; quality: number; rtt: number; lost_rate: number; bit_rate: number; jitter: number;
  };
  onNetworkDetectionStopped: { reason: number };
  onEchoTestResult: { result: number };
  onAudioMixingStateChanged: { mix_id: number; state: number; error: number };
  onAudioMixingPlayingProgress: { progress: number; mix_id: number };
  onAudioDeviceStateChanged: { device_id: string; device_type: number; device_state: number; device_error: number };
  onVideoDeviceStateChanged: { device_id: string; device_type: number; device_state: number; device_error: number };
  onAudioPlaybackDeviceTestVolume: { volume: number };
  onLocalScreenFrame: VexoVideoFrameObject;
  onLocalVideoFrame: VexoVideoFrameObject;
  onRemoteScreenFrame: VexoVideoFrameObject;
  onRemoteVideoFrame: VexoVideoFrameObject;
  onStreamMixingVideoFrame: VexoVideoFrameObject;
  onPublicStreamVideoFrame: VexoVideoFrameObject;
  OnRecordAudioFrame: VexoAudioFrameObject;
  OnPlaybackAudioFrame: VexoAudioFrameObject;
  onRemoteUserAudioFrame: VexoAudioFrameObject;
  OnMixedAudioFrame: VexoAudioFrameObject;
  onRecordScreenAudioFrame: VexoAudioFrameObject;
  onLoginResult: { uid: string; error_code: number; elapsed: number };
  onServerParamsSetResult: { error: number };
  onGetPeerOnlineStatus: { peer_user_id: string; status: number };
  onUserMessageReceivedOutsideRoom: { uid: string; message: string };
  /** The message's octets as a string of their own length (zero octets kept). */
  onUserBinaryMessageReceivedOutsideRoom: { uid: string; message: string };
  onUserMessageSendResultOutsideRoom: { msgid: number; error: number };
  onServerMessageSendResult: { msgid: number; error: number; message: string };
  /** type: the stream index (0 main, 1 screen). */
  onRecordingStateUpdate: { type: number; state: number; error_code: number; info: RecordingInfo };
  /** "process" holds the progress: the duration in ms and the file size in octets. */
  onRecordingProgressUpdate: { type: number; process: { duration: number; file_size: number }; info: RecordingInfo };
  /** A recognised text. */
  onMessage: { message: string };
  onASRError: { error_code: number; error_message: string };
  onStreamMixingEvent: { event: number; task_id: string; error: number; mix_type: number };
  onStreamPushEvent: { event: number; task_id: string; error: number };
  onPlayPublicStreamResult: { public_stream_id: string; error_code: number };
  /** The message's octets as a string of their own length (zero octets kept). */
  onPublicStreamSEIMessageReceived: { public_stream_id: string; message: string };
  onFirstPublicStreamVideoFrameDecoded: { public_stream_id: string; video_frame_info: { width: number; height: number; rotation: number } };
  onPushPublicStreamResult: { room_id: string; public_stream_id: string; error_code: number };
  onFirstPublicStreamAudioFrame: { public_stream_id: string };
};

/** The file of a local recording. */
export type RecordingInfo = { file_path: string; video_codec_type: number; width: number; height: number };

/** Events that carry no "Object". */
export type VexoBareEventName = 'onLogout' | 'onASRSuccess';

/** An event whose "Type" fixes the shape of its "Object". */
export type VexoTypedEvent = {
  [K in keyof VexoEventObjects]: { Type: K; Object: VexoEventObjects[K] };
}[keyof VexoEventObjects];

/** One engine event: its name and its fields. Events of VexoEventObjects narrow on "Type". */
export type VexoEvent =
  | VexoTypedEvent
  | { Type: VexoBareEventName; Object?: undefined }
  | { Type: Exclude<VexoEventName, keyof VexoEventObjects | VexoBareEventName>; Object: Record<string, unknown> };

/** The application's callback: called with each event, on the JavaScript thread. */
export type VexoEventCallback = (event: VexoEvent) => void;

/** The engine object of the process (exported as zolvanVideo). */
/** One encoder configuration: sizes in pixels, frames per second, the maximum bitrate in kbit/s (-1: automatic) and the engine's encoder preference. */
export type VideoEncoderConfig = {
  width: number;
  height: number;
  frameRate: number;
  maxBitrate: number;
  encoderPreference: number;
};

/** The camera capture configuration: preference 1 uses the given size and frame rate. */
export type VideoCaptureConfig = {
  capturePreference: number;
  width: number;
  height: number;
  frameRate: number;
};

/** The echo test's configuration: the audio report interval in ms, the user, the room and the user's token. */
export type EchoTestConfig = {
  audioPropertiesReportInterval: number;
  uid: string;
  roomId: string;
  token: string;
};

/** An audio mixing: the engine's mixing type, the play count, the start position in ms and the progress interval in ms. */
/** The background of setBackgroundSticker: a colour (source_type 0) or a picture (1). */
export type VirtualBackgroundSource = {
  source_type: number;
  /** 0xRRGGBB in the low 24 bits. */
  source_color: number;
  source_path: string;
};

/** A display or window that can be captured (getScreenCaptureSourceList). */
export type ScreenCaptureSource = {
  /** 1 window, 2 screen. */
  type: number;
  source_id: number;
  source_name: string;
  application: string;
  primaryMonitor: boolean;
  x: number;
  y: number;
  width: number;
  height: number;
  pid: number;
  region_rect: { x: number; y: number; width: number; height: number };
};

/** A picture of getThumbnail and getWindowAppIcon. */
export type PictureResult = { data: string; width: number; height: number };

/** A watermark position (setVideoWatermark). */
export type WatermarkRect = { x: number; y: number; width: number; height: number };

/** The watermark settings of setVideoWatermark. */
export type WatermarkConfig = {
  visibleInPreview: boolean;
  positionInLandscapeMode: WatermarkRect;
  positionInPortraitMode: WatermarkRect;
};

/** A rectangle of the screen capture methods. */
export type ScreenRect = { x: number; y: number; width: number; height: number };

/** The source of startScreenVideoCapture: an entry of getScreenCaptureSourceList will do. */
export type ScreenCaptureSourceArg = { type: number; source_id: number; source_name: string };

/** The parameters of startScreenVideoCapture. */
export type ScreenCaptureParams = {
  region_rect: ScreenRect;
  /** 0 captures the mouse cursor, 1 does not. */
  capture_mouse_cursor: number;
  filter_config: Array<number | string>;
  highlight_config: { enable_highlight?: boolean; border_color?: number; border_width?: number };
};

/** Where and how startFileRecording records. */
export type RecordingConfig = { dir_path: string; file_type: number };

/** The speech recognition settings of startASR. */
export type ASRConfig = {
  app_id: string;
  user_id: string;
  authorization_type: number;
  access_token: string;
  secret_key: string;
  cluster: string;
};

/** One region of a live transcoding layout: positions and sizes as fractions of the canvas (32-bit floats). */
export type TranscodingRegion = {
  region_id: string;
  room_id: string;
  x: number;
  y: number;
  width: number;
  height: number;
  alpha: number;
  i32_z_order: number;
  local_user: boolean;
  screen_stream: boolean;
  content_control: number;
  render_mode: number;
};

/** A live transcoding task (startLiveTranscoding, updateLiveTranscoding); bitrates in kbit/s. */
export type LiveTranscoding = {
  room_id: string;
  user_id: string;
  uri: string;
  audio_param: { i32_sample_rate: number; i32_channel_num: number; i32_bitrate_kbps: number; audio_codec_profile: number };
  video_param: {
    i32_width: number; i32_height: number; i32_fps: number; i32_gop: number; i32_bitrate_kbps: number;
    /** 3 H.265, any other H.264. */
    video_codec_profile: number;
    lowLatency: boolean;
  };
  app_data: string;
  background_color: string;
  layout_regions: TranscodingRegion[];
};

/** One region of a public stream: positions and sizes as fractions of the canvas (32-bit floats). */
export type PublicStreamRegion = {
  user_id: string;
  room_id: string;
  alternate_image_uri: string;
  x: number;
  y: number;
  width: number;
  height: number;
  alpha: number;
  z_order: number;
  stream_type: number;
  media_type: number;
  render_mode: number;
  source_crop: { LocationX: number; LocationY: number; WidthProportion: number; HeightProportion: number };
};

/** A public stream (startPushPublicStream, updatePublicStreamParam); bitrates in kbit/s. */
export type PublicStream = {
  background_image_uri: string;
  mode: number;
  room_id: string;
  audio_param: { sample_rate: number; channel_num: number; bitrate_kbps: number };
  /** The video bitrate's key is spelled "bitrate_kpbs". */
  video_param: { width: number; height: number; fps: number; bitrate_kpbs: number };
  layout_regions: PublicStreamRegion[];
};

/** A single-stream push to a CDN. */
export type PushSingleStream = { room_id: string; uri: string; user_id: string; is_screen_stream: boolean };

export type AudioMixingConfig = {
  type: number;
  play_count: number;
  position: number;
  callback_on_progress_interval: number;
};

/** One device of a device list. */
export type DeviceEntry = { device_name: string; device_id: string };

declare class VexoDAREvuro {
  constructor();
  /** Writes the line "test1" to the add-on log; no engine needed. */
  test1(): void;
  /** Creates the engine (or joins the existing one) and opens the add-on log "<log_dir or ~/.vexortc/zolvan/electron>/<local time>-node.log". 0, or -1 when app_id or log_dir is not a string or the engine cannot be built. Throws when callback is not a function (the engine is still created). Events reach callback on the JavaScript thread. */
  createDAREvuro(app_id: string, log_dir: string, callback: VexoEventCallback, parameters: string): number;
  /** Destroys the engine and closes the add-on log: 0, or -1 without an engine. */
  destroyDAREvuro(): number;
  /** 0, or -1 without an engine or when business_id is not a string. */
  setBusinessId(business_id: string): number;
  /** The volume of all remote audio played (a 32-bit integer, fractions cut): 0, or -1 without an engine or when volume is not a number. */
  setPlaybackVolume(volume: number): number;
  /** Mutes all playback for any number but 0, unmutes it for 0: 0, or -1 without an engine or when mute is not a number (a boolean is refused). */
  muteAudioPlayback(mute: number): number;
  /** Starts the microphone capture: 0, or -1 without an engine. */
  startAudioCapture(): number;
  /** Stops the microphone capture: 0, or -1 without an engine. */
  stopAudioCapture(): number;
  /** The audio profile (0 default, 1 fluent, 2 standard, 3 HD): 0, or -1 without an engine or when profile is not a number. */
  setAudioProfile(profile: number): number;
  /** The voice changer preset (0 original): 0 once the engine took it, -1 without an engine or when type is not a number. */
  setVoiceChangerType(type: number): number;
  /** The reverberation preset (0 original): 0, or -1 without an engine or when type is not a number. */
  setVoiceReverbType(type: number): number;
  /** The playback volume of one remote user: 0, or -1 without an engine or for arguments of the wrong kind. */
  setRemoteAudioPlaybackVolume(room_id: string, user_id: string, volume: number): number;
  /** Starts the camera capture: 0, or -1 without an engine. */
  startVideoCapture(): number;
  /** Stops the camera capture: 0, or -1 without an engine. */
  stopVideoCapture(): number;
  /** The camera stream's encoder layers, all handed to the engine (which takes 1 to 4, largest first): the engine's result, -1 without an engine, when configs is not an array or is empty. An absent property throws after the call and reads as 0 with every later one. */
  setVideoEncoderConfig(configs: VideoEncoderConfig[]): number;
  /** 0 selects the back camera, any other number the front one: 0, or -1 without an engine or when camera is not a number. */
  switchCamera(camera: number): number;
  /** The local mirror mode (0 none, 1 render, 3 render and encoder; other numbers change nothing): 0, or -1 without an engine or when type is not a number. */
  setLocalVideoMirrorType(type: number): number;
  /** Sends the octets of a typed array's view with the main (0) or screen (1) stream, repeated repeat_count times: the engine's result (-1 for no octets, more than 4096 or a negative repeat count), -1 without an engine or for arguments of the wrong kind. */
  sendSEIMessage(stream_index: number, message: NodeJS.TypedArray, repeat_count: number): number;
  /** The screen stream's encoder configuration: the engine's result, -1 without an engine or when config is not an object. */
  setScreenVideoEncoderConfig(config: VideoEncoderConfig): number;
  /** The camera stream's maximum encoder configuration: the engine's result, -1 without an engine or when config is not an object. */
  setMaxVideoEncoderConfig(config: VideoEncoderConfig): number;
  /** The camera capture configuration: the engine's result, -1 without an engine or when config is not an object. */
  setVideoCaptureConfig(config: VideoCaptureConfig): number;
  /** Turns simulcast on or off: 0, or -1 without an engine or when enable is not a boolean. */
  enableSimulcastMode(enable: boolean): number;
  /** Sends the computer's sound with the main (0) or screen (1) stream: 0, or -1 without an engine or when index is not a number. */
  setScreenAudioStreamIndex(index: number): number;
  /** Starts capturing the computer's sound output: 0, or -1 without an engine. */
  startScreenAudioCapture(): number;
  /** Starts capturing the computer's sound from the given device (empty: the default; ids are cut at 511 octets): 0, or -1 without an engine or when device_id is not a string. */
  startMacScreenAudioCapture(device_id: string): number;
  /** Stops capturing the computer's sound output: 0, or -1 without an engine. */
  stopScreenAudioCapture(): number;
  /** Captures the display or window of the source (an entry of getScreenCaptureSourceList; only type, source_id as a 32-bit integer and source_name are read) as the local screen video. Each highlight key replaces its preset (on, 0xFF29CCA3, 4) only when it holds a value of its kind; the other keys are not tested (an absent one throws after the call and reads as 0 with the later ones); filter_config lists windows left out (elements taken as numbers). The engine's result, -1 without an engine or when source or params is not an object. */
  startScreenVideoCapture(source: ScreenCaptureSourceArg, params: ScreenCaptureParams): number;
  /** Changes the captured region of the running screen capture: 0, -1 without an engine or when rect is not an object. */
  updateScreenCaptureRegion(rect: ScreenRect): number;
  /** Changes the highlight border of the running capture; all three keys are read (an absent one throws after the call and reads as false or 0): 0, -1 without an engine or when config is not an object. */
  updateScreenCaptureHighlightConfig(config: { enable_highlight: boolean; border_color: number; border_width: number }): number;
  /** Captures the mouse cursor (0) or not (1) in the running capture: 0, -1 without an engine or when state is not a number. */
  updateScreenCaptureMouseCursor(state: number): number;
  /** Changes the windows left out of the running capture (elements taken as numbers): 0, -1 without an engine or when window_ids is not an array. */
  updateScreenCaptureFilterConfig(window_ids: Array<number | string>): number;
  /** Stops the screen capture: 0 whether or not one runs, -1 without an engine. */
  stopScreenVideoCapture(): number;
  /** Every display and window the engine can capture, as the entries startScreenVideoCapture takes: [] without an engine or when the engine gives no list. */
  getScreenCaptureSourceList(): ScreenCaptureSource[];
  /** A preview of the source (type 1 window, 2 screen; the id of its entry, as a 32-bit integer) at most max_width by max_height: {data: base64 PNG ("null" when the engine's picture cannot be converted), width, height} with the picture's own size; {} without an engine, for arguments that are not numbers or when the engine has no picture. */
  getThumbnail(type: number, source_id: number, max_width: number, max_height: number): PictureResult | Record<string, never>;
  /** The icon of the window's application, as getThumbnail's result. */
  getWindowAppIcon(source_id: number, max_width: number, max_height: number): PictureResult | Record<string, never>;
  /** The capture volume of the main (0) or screen (1) stream: 0, or -1 without an engine or for arguments that are not numbers. */
  setCaptureVolume(index: number, volume: number): number;
  /** Starts mixing the file into playback and/or the published audio (config.type), played play_count times from position ms, with progress every callback_on_progress_interval ms: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. An absent property throws after the call and reads as 0 with the later ones. State changes arrive as "onAudioMixingStateChanged", progress as "onAudioMixingPlayingProgress". */
  startAudioMixing(mix_id: number, file_path: string, config: AudioMixingConfig): number;
  /** Stops a mixing: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  stopAudioMixing(mix_id: number): number;
  /** Pauses a mixing: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  pauseAudioMixing(mix_id: number): number;
  /** Resumes a mixing: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  resumeAudioMixing(mix_id: number): number;
  /** The volume (0 to 400) of a mixing for the given mixing type: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  setAudioMixingVolume(mix_id: number, volume: number, type: number): number;
  /** The file's duration in ms, or the manager's failure value (-1); -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  getAudioMixingDuration(mix_id: number): number;
  /** The playing position in ms, or the manager's failure value (-1); -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  getAudioMixingCurrentPosition(mix_id: number): number;
  /** Moves a mixing to position ms: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  setAudioMixingPosition(mix_id: number, position: number): number;
  /** Opens a file ahead of startAudioMixing: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  preloadAudioMixing(mix_id: number, file_path: string): number;
  /** Releases a preloaded file: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  unloadAudioMixing(mix_id: number): number;
  /** The dual-mono mode: 2 left, 3 right, 4 mixed, any other number automatic: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  setAudioMixingDualMonoMode(mix_id: number, mode: number): number;
  /** The pitch in semitones (-12 to 12): 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  setAudioMixingPitch(mix_id: number, pitch: number): number;
  /** The playback speed in percent (50 to 200): 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  setAudioMixingPlaybackSpeed(mix_id: number, speed: number): number;
  /** The loudness, as a 32-bit float: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  setAudioMixingLoudness(mix_id: number, loudness: number): number;
  /** The interval of "onAudioMixingPlayingProgress" in ms: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  setAudioMixingProgressInterval(mix_id: number, interval: number): number;
  /** The number of audio tracks of the file, or the manager's failure value; -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  getAudioTrackCount(mix_id: number): number;
  /** Plays the given audio track of the file: 0, -1 without an engine or its mixing manager, or for arguments of the wrong kind. */
  selectAudioTrack(mix_id: number, track_index: number): number;
  /** The cameras; [] without an engine, its device manager or a device list. */
  enumerateVideoCaptureDevices(): DeviceEntry[];
  /** Selects the camera by id: the engine's result (-1 for an empty id), -1 without an engine or its device manager, or for an argument of the wrong kind. */
  setVideoCaptureDevice(device_id: string): number;
  /** The selected camera's id; "" without an engine or its device manager. */
  getVideoCaptureDevice(): string;
  /** The playback devices; [] without an engine, its device manager or a device list. */
  enumerateAudioPlaybackDevices(): DeviceEntry[];
  /** The capture devices; [] without an engine, its device manager or a device list. */
  enumerateAudioCaptureDevices(): DeviceEntry[];
  /** Selects the playback device by id: the engine's result, -1 without an engine or its device manager, or for an argument of the wrong kind. */
  setAudioPlaybackDevice(device_id: string): number;
  /** Selects the capture device by id: the engine's result, -1 without an engine or its device manager, or for an argument of the wrong kind. */
  setAudioCaptureDevice(device_id: string): number;
  /** The selected playback device's id; "" without an engine or its device manager. */
  getAudioPlaybackDevice(): string;
  /** The selected capture device's id; "" without an engine or its device manager. */
  getAudioCaptureDevice(): string;
  /** The playback device's volume (unsigned 32-bit: -1 is 4294967295): the engine's result, -1 without an engine or its device manager, or for an argument of the wrong kind. */
  setAudioPlaybackDeviceVolume(volume: number): number;
  /** The playback device's volume; 0 when it cannot be read. */
  getAudioPlaybackDeviceVolume(): number;
  /** The capture device's volume (unsigned 32-bit): the engine's result, -1 without an engine or its device manager, or for an argument of the wrong kind. */
  setAudioCaptureDeviceVolume(volume: number): number;
  /** The capture device's volume; 0 when it cannot be read. */
  getAudioCaptureDeviceVolume(): number;
  /** Starts an audio-only echo test played back after play_delay_time ms: the engine's result, -1 without an engine or for arguments of the wrong kind. An absent property throws after the call and reads as 0 or empty with the later ones. The result arrives as "onEchoTestResult". */
  startEchoTest(config: EchoTestConfig, play_delay_time: number): number;
  /** Stops the echo test: the engine's result (-1 when none runs), -1 without an engine. */
  stopEchoTest(): number;
  /** Prepares a playback device for the device test: the engine's result, -1 without an engine or its audio device manager, or when device_id is not a string. */
  initAudioPlaybackDeviceForTest(device_id: string): number;
  /** Prepares a capture device for the device test: the engine's result, -1 without an engine or its audio device manager, or when device_id is not a string. */
  initAudioCaptureDeviceForTest(device_id: string): number;
  /** Mutes or unmutes the playback device: the engine's result, -1 without an engine or its device manager, or for an argument of the wrong kind. */
  setAudioPlaybackDeviceMute(mute: boolean): number;
  /** Whether the playback device is muted; false when it cannot be read. */
  getAudioPlaybackDeviceMute(): boolean;
  /** Mutes or unmutes the capture device: the engine's result, -1 without an engine or its device manager, or for an argument of the wrong kind. */
  setAudioCaptureDeviceMute(mute: boolean): number;
  /** Whether the capture device is muted; false when it cannot be read. */
  getAudioCaptureDeviceMute(): boolean;
  /** Plays the file on the playback device, reporting "onAudioPlaybackDeviceTestVolume" every interval ms: the engine's result (-1 while a test runs), -1 without an engine or its device manager, or for an argument of the wrong kind. An interval that is not a number throws after the call and reads as 0. */
  startAudioPlaybackDeviceTest(file_path: string, interval: number): number;
  /** Stops the playback device test: the engine's result (-1 when none runs), -1 without an engine or its device manager. */
  stopAudioPlaybackDeviceTest(): number;
  /** Asks the engine for audio property reports every interval ms, with the spectrum and voice activity when asked: 0, or -1 without an engine or its audio device manager, or for arguments of the wrong kind. */
  enableAudioPropertiesReport(interval: number, enable_spectrum: boolean, enable_vad: boolean): number;
  /** Shifts the local voice's pitch (a 32-bit integer): 0, or -1 without an engine or when pitch is not a number. */
  setLocalVoicePitch(pitch: number): number;
  /** Makes the capture device follow the system default: 0, -1 without an engine or its device manager, or for an argument of the wrong kind. */
  followSystemCaptureDevice(follow: boolean): number;
  /** Makes the playback device follow the system default: 0, -1 without an engine or its device manager, or for an argument of the wrong kind. */
  followSystemPlaybackDevice(follow: boolean): number;
  /** Turns the vocal and instrument balance on or off: 0, or -1 without an engine or its audio device manager, or when enable is not a boolean. */
  enableVocalInstrumentBalance(enable: boolean): number;
  /** Calls nothing (the sticker stays until the next setBackgroundSticker): 0, or -1 without an engine. */
  disableBackground(): number;
  /** Shows the sticker picture over a colour (source_type 0, source_color 0xRRGGBB) or picture (1, source_path) background: the effect's result (0, -37 when the picture does not decode), -1 without an engine or its effect interface. Nothing is tested: an absent or mistyped key throws after the call and reads as 0 or empty with the later ones. */
  setBackgroundSticker(model_path: string, source: VirtualBackgroundSource): number;
  /** Puts the image over the local video of the main (0) or screen (1) stream, at the landscape position (x, y, width and height as 32-bit floats, fractions of the video): the engine's result (-1 where the platform has no watermark), -1 without an engine or for arguments of the wrong kind. Both positions are read: an absent or mistyped key throws after the call and reads as false or 0 with the later ones. */
  setVideoWatermark(stream_index: number, image_path: string, config: WatermarkConfig): number;
  /** Removes the stream's watermark: the engine's result, -1 without an engine or when stream_index is not a number. */
  clearVideoWatermark(stream_index: number): number;
  /** Turns the video effects of the local camera video on or off: the effect's result, -1 without an engine or its effect interface, or when enable is not a boolean. */
  enableEffect(enable: boolean): number;
  /** Turns beauty on or off: the engine's result, -1 without an engine or when enable is not a boolean. */
  enableEffectBeauty(enable: boolean): number;
  /** The intensity (a 32-bit float, 0 to 1) of one beauty mode: the engine's result, -1 without an engine or for arguments of the wrong kind. */
  setBeautyIntensity(beauty_mode: number, intensity: number): number;
  /** The folder of the effect algorithm models: 0, -1 without an engine or its effect interface, or when path is not a string. */
  setAlgoModelPath(path: string): number;
  /** Replaces the effect nodes (each element is taken as its string): 0, -1 without an engine or its effect interface, or when nodes is not an array. */
  setEffectNodes(nodes: string[]): number;
  /** Sets the value (a 32-bit float, typically 0 to 1) of a key of an effect node: the effect's result, -1 without an engine or its effect interface, or for arguments of the wrong kind. */
  updateNode(node: string, key: string, value: number): number;
  /** Chooses the colour filter resource ("" removes it): the effect's result, -1 without an engine or its effect interface, or when path is not a string. */
  setColorFilter(path: string): number;
  /** The colour filter's strength (a 32-bit float, 0 to 1): the effect's result (-47 outside that range), -1 without an engine or its effect interface, or when intensity is not a number. */
  setColorFilterIntensity(intensity: number): number;
  /** The published stream's fallback option (the engine's value): the engine's result, -1 without an engine or when option is not a number. */
  setPublishFallbackOption(option: number): number;
  /** The subscribed streams' fallback option (the engine's value): the engine's result, -1 without an engine or when option is not a number. */
  setSubscribeFallbackOption(option: number): number;
  /** The priority (0 low, 100 medium, 200 high) of a remote user's streams: the engine's result, -1 without an engine or for arguments of the wrong kind. */
  setRemoteUserPriority(room_id: string, user_id: string, priority: number): number;
  /** Probes the network (bitrates in kbit/s): the engine's start result, -1 without an engine or for arguments of the wrong kind. Results arrive as "onNetworkDetectionResult". */
  startNetworkDetection(is_test_uplink: boolean, expected_uplink_bitrate: number, is_test_downlink: boolean, expected_downlink_bitrate: number): number;
  /** Stops the probe: 0, or -1 without an engine. */
  stopNetworkDetection(): number;
  /** Reports a call's problems: options 0 (none) and 1 to 12 (problem bits), others are skipped. The engine's result, -1 without an engine or when options is not an array. */
  feedback(options: number[], description: string): number;
  /** Hands JSON runtime parameters to the engine: 0, or -1 without an engine or when parameters is not a string. */
  setRuntimeParameters(parameters: string): number;
  /** Records the main (0) or screen (1) stream into a file in config.dir_path (file_type and recording_type as the engine takes them): the engine's result, -1 without an engine or for arguments of the wrong kind. A missing key throws after the call and reads as 0 or empty with the later ones. State and progress arrive as "onRecordingStateUpdate" and "onRecordingProgressUpdate". */
  startFileRecording(stream_index: number, config: RecordingConfig, recording_type: number): number;
  /** Stops the stream's recording: 0, -1 without an engine or when stream_index is not a number. */
  stopFileRecording(stream_index: number): number;
  /** Starts speech recognition of the local voice: 0, -1 without an engine or when config is not an object. A missing key throws after the call and reads as 0 or empty with the later ones; results arrive as "onASRSuccess", "onMessage" and "onASRError" (also the engine's refusal of the settings). No token or key is logged. */
  startASR(config: ASRConfig): number;
  /** Stops speech recognition: the engine's result (-1 where no recognition engine runs), -1 without an engine. */
  stopASR(): number;
  /** Logs in to the messaging outside rooms: the engine's answer (low 32 bits), -1 without an engine or for arguments of the wrong kind. The outcome arrives as "onLoginResult". The token is never logged. */
  login(token: string, user_id: string): number;
  /** Logs out of the messaging outside rooms: 0, -1 without an engine. "onLogout" follows. */
  logout(): number;
  /** Hands a new token to a login that waits for one: 0, -1 without an engine or when token is not a string. */
  updateLoginToken(token: string): number;
  /** The signature and address of the application server of sendServerMessage: 0, -1 without an engine or for arguments of the wrong kind. The outcome arrives as "onServerParamsSetResult". */
  setServerParams(signature: string, url: string): number;
  /** Sends a text to a logged-in user (config: 0 reliable ordered, 1 unreliable ordered, 2 unreliable unordered): the message id (low 32 bits), -1 without an engine or for arguments of the wrong kind. The outcome arrives as "onUserMessageSendResultOutsideRoom". */
  sendUserMessageOutsideRoom(user_id: string, message: string, config: number): number;
  /** Sends the first length octets of the typed array's view (any element kind): the message id (low 32 bits), -1 without an engine, for arguments of the wrong kind or for a length below 0 or beyond the view's octets. */
  sendUserBinaryMessageOutsideRoom(user_id: string, length: number, message: ArrayBufferView, config: number): number;
  /** Sends a text to the application server of setServerParams: the message id (low 32 bits), -1 without an engine or when message is not a string. The outcome arrives as "onServerMessageSendResult". */
  sendServerMessage(message: string): number;
  /** Sends the first length octets of the typed array's view to the application server: the message id (low 32 bits), -1 without an engine, for arguments of the wrong kind or for a length below 0 or beyond the view's octets. */
  sendServerBinaryMessage(length: number, message: ArrayBufferView): number;
  /** Asks whether a user is logged in: 0, -1 without an engine or when peer_user_id is not a string. The answer arrives as "onGetPeerOnlineStatus". */
  getPeerOnlineStatus(peer_user_id: string): number;
  /** Encrypts the media with the built-in encryption type and the key's UTF-8 octets: 0, -1 without an engine or for arguments of the wrong kind. The key is never logged. */
  setEncryptInfo(encrypt_type: number, key: string): number;
  /** Starts the live transcoding task: the room's streams mixed by the layout and pushed to uri. No key is tested: a missing or mistyped one throws after the call and reads as 0, false or empty with the later ones. 0, -1 without an engine or for arguments of the wrong kind; the engine's verdict arrives as "onStreamMixingEvent". */
  startLiveTranscoding(task_id: string, transcoding: LiveTranscoding): number;
  /** Stops the task: 0, -1 without an engine. */
  stopLiveTranscoding(task_id: string): number;
  /** Changes the running task, as startLiveTranscoding describes it: 0, -1 without an engine or when transcoding is not an object. */
  updateLiveTranscoding(task_id: string, transcoding: LiveTranscoding): number;
  /** Pushes one user's stream to a CDN address: 0 (the outcome arrives as "onStreamPushEvent"), -1 without an engine or for arguments of the wrong kind. A missing key throws after the call and reads as empty or false with the later ones. */
  startPushSingleStreamToCDN(task_id: string, stream: PushSingleStream): number;
  /** Stops the push: 0, -1 without an engine. */
  stopPushStreamToCDN(task_id: string): number;
  /** Publishes the mix of the room's streams under stream_id (canvas colour "0x000000", layout mode 2): the engine's result (-1 for an empty id), -1 without an engine or for arguments of the wrong kind. Region texts that are not strings are empty; other missing keys throw after the call and read as 0 or empty with the later ones. "onPushPublicStreamResult" follows. */
  startPushPublicStream(stream_id: string, public_stream: PublicStream): number;
  /** Stops publishing it: the engine's result, -1 without an engine or when stream_id is not a string. */
  stopPushPublicStream(stream_id: string): number;
  /** Changes the public stream, as startPushPublicStream describes it: the engine's result, -1 without an engine or for arguments of the wrong kind. */
  updatePublicStreamParam(stream_id: string, public_stream: PublicStream): number;
  /** Plays a public stream (its frames through setPublicStreamVideoSink): the engine's result, -1 without an engine or when stream_id is not a string. "onPlayPublicStreamResult" follows. */
  startPlayPublicStream(stream_id: string): number;
  /** Stops playing it: the engine's result, -1 without an engine or when stream_id is not a string. */
  stopPlayPublicStream(stream_id: string): number;
  /** Makes the video sink of the public stream (none when it has one) and attaches it: its frames arrive as "onPublicStreamVideoFrame". 0, or -1 without an engine or when stream_id is not a string. */
  setPublicStreamVideoSink(stream_id: string): number;
  /** Detaches and destroys the public stream's sink. 0 whether or not it had one; -1 when stream_id is not a string. */
  unsetPublicStreamVideoSink(stream_id: string): number;
}

/** A room of the engine (exported as zolvanRoom). */
declare class VexoRTCRoom {
  /** Rooms are not available in this release: the object holds no room. */
  constructor(room_id: string, callback: VexoEventCallback);
  /** Not available in this release: answers the empty string. */
  getRoomId(...args: unknown[]): string;
  /** Not available in this release: answers -1. */
  destroy(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  joinRoom(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  leaveRoom(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  setUserVisibility(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  setMultiDeviceAVSync(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  updateToken(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  setRemoteVideoConfig(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  publishStream(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  unpublishStream(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  publishScreen(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  unpublishScreen(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  subscribeStream(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  unsubscribeStream(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  subscribeScreen(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  unsubscribeScreen(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  pauseAllSubscribedStream(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  resumeAllSubscribedStream(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  sendUserMessage(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  sendUserBinaryMessage(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  sendRoomMessage(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  sendRoomBinaryMessage(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  startForwardStreamToRooms(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  updateForwardStreamToRooms(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  stopForwardStreamToRooms(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  pauseForwardStreamToAllRooms(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  resumeForwardStreamToAllRooms(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  enableRangeAudio(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  updateReceiveRange(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  updateRangePosition(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  registerRangeAudioObserver(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  setAttenuationModel(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  enableSpatialAudio(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  updateSpatialPosition(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  updateSelfOrientation(...args: unknown[]): number;
  /** Not available in this release: answers -1. */
  disableRemoteOrientation(...args: unknown[]): number;
}

export declare const zolvanVideo: typeof VexoDAREvuro;
export declare const zolvanRoom: typeof VexoRTCRoom;
/** Writes its entry and exit lines to the add-on log; returns 0. */
export declare function stTest1(): number;
/** The framework's version text, for example "3.45.114". */
export declare function getSDKVersion(): string;
/** The decimal process id, as a string. */
export declare function getCurrentProcessId(): string;
/** The English text of an error code ("No description." for unknown codes); the empty string when code is not a number. */
export declare function getErrorDescription(code: number): string;
export type { VexoDAREvuro, VexoRTCRoom };
