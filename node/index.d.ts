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
  | 'onUserStartAudioCapture'
  | 'onUserStopAudioCapture'
  | 'onUserStartVideoCapture'
  | 'onUserStopVideoCapture'
  | 'onLocalVideoSizeChanged'
  | 'onRemoteVideoSizeChanged'
  | 'onFirstLocalVideoFrameCaptured'
  | 'onRemoteAudioStateChanged'
  | 'onRemoteVideoStateChanged'
  | 'onFirstRemoteVideoFrameRendered'
  | 'onFirstRemoteVideoFrameDecoded'
  | 'onAudioFrameSendStateChanged'
  | 'onVideoFrameSendStateChanged'
  | 'onScreenVideoFrameSendStateChanged'
  | 'onAudioFramePlayStateChanged'
  | 'onVideoFramePlayStateChanged'
  | 'onScreenVideoFramePlayStateChanged'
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

/** A video's size and rotation (degrees); sizes keep their sign. */
export type VexoVideoFrameInfo = { width: number; height: number; rotation: number };
/** A remote stream: room id, stream index (0 main, 1 screen) and user id, in this order. */
export type VexoStreamKey = { room_id: string; stream_index: number; user_id: string };
/**
 * A stream's audio level: linear volume 0..255, non-linear volume in dB
 * (-127..0), voice activity (-1 not measured, 0 none, 1 voice) and the 257
 * spectrum bands (all 0 while the spectrum is not asked for).
 */
export type VexoAudioLevel = { linear_volume: number; nonlinear_volume: number; vad: number; spectrum: number[] };
/** The first-frame send and play states: the user, the state, the room. */
export type VexoFrameStateObject = { user: { user_id: string; meta_data: string }; state: number; room_id: string };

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
  onLocalAudioStateChanged: { state: number; error: number };
  onUserStartAudioCapture: { user_id: string; room_id: string };
  onUserStopAudioCapture: { user_id: string; room_id: string };
  onUserStartVideoCapture: { user_id: string; room_id: string };
  onUserStopVideoCapture: { user_id: string; room_id: string };
  onLocalVideoSizeChanged: { index: number; info: VexoVideoFrameInfo };
  onFirstLocalVideoFrameCaptured: { index: number; info: VexoVideoFrameInfo };
  onRemoteVideoSizeChanged: { key: { user_id: string; room_id: string; stream_index: number }; info: VexoVideoFrameInfo };
  onFirstRemoteVideoFrameRendered: { key: { user_id: string; room_id: string; stream_index: number }; info: VexoVideoFrameInfo };
  onFirstRemoteVideoFrameDecoded: { key: { user_id: string; room_id: string; stream_index: number }; info: VexoVideoFrameInfo };
  /** The stream key's fields directly, room id first. */
  onFirstRemoteAudioFrame: VexoStreamKey;
  onRemoteAudioStateChanged: { key: VexoStreamKey; state: number; reason: number };
  onRemoteVideoStateChanged: { key: VexoStreamKey; state: number; reason: number };
  onLocalVideoStateChanged: { streamIndex: number; state: number; error: number };
  onFirstLocalAudioFrame: { index: number };
  /** The message holds every octet sent, zero octets included, decoded as UTF-8. */
  onSEIMessageReceived: { stream_key: VexoStreamKey; message: string };
  onRemoteAudioPropertiesReport: {
    audio_properties_infos: { stream_key: { room_id: string; user_id: string; stream_index: number }; audio_properties_info: VexoAudioLevel }[];
    /** The count as the engine gave it (the array is empty for 0 or less). */
    audio_properties_info_number: number;
    total_remote_volume: number;
  };
  onLocalAudioPropertiesReport: {
    audio_properties_infos: { stream_index: number; audio_properties_info: VexoAudioLevel }[];
    audio_properties_info_number: number;
  };
  onActiveSpeaker: { uid: string; room_id: string };
  onAudioFrameSendStateChanged: VexoFrameStateObject;
  onVideoFrameSendStateChanged: VexoFrameStateObject;
  onScreenVideoFrameSendStateChanged: VexoFrameStateObject;
  onAudioFramePlayStateChanged: VexoFrameStateObject;
  onVideoFramePlayStateChanged: VexoFrameStateObject;
  onScreenVideoFramePlayStateChanged: VexoFrameStateObject;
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

/** Room statistics (onLeaveRoom, onRoomStats), keys in delivery order. */
export type VexoRoomStats = {
  txLostrate: number; rxLostrate: number; rtt: number; duration: number; tx_bytes: number; rx_bytes: number;
  tx_kbitrate: number; rx_kbitrate: number; rx_audio_kbitrate: number; tx_audio_kbitrate: number;
  rx_video_kbitrate: number; tx_video_kbitrate: number; rx_screen_kbitrate: number; tx_screen_kbitrate: number;
  user_count: number; cpu_app_usage: number; cpu_total_usage: number; tx_jitter: number; rx_jitter: number;
  tx_cellular_kbitrate: number; rx_cellular_kbitrate: number;
};

/** One user's network quality: "uid", then the figures in alphabetical order. */
export type VexoNetworkQuality = {
  uid: string; fraction_lost: number; rtt: number; rx_quality: number; total_bandwidth: number; tx_quality: number;
};

/**
 * The fields of a room's events, by event name, keys in delivery order.
 * Figures the engine does not measure yet arrive as 0: "frozen_rate" to
 * "dec_duration" of remote audio and "video_index" of remote video. A
 * subscription's "sub_video_index" is -1 when it names no sub-layer.
 */
export type VexoRoomEventObjects = {
  onRoomStateChanged: { room_id: string; uid: string; state: number; extra_info: string };
  onStreamStateChanged: { room_id: string; uid: string; state: number; extra_info: string };
  onLeaveRoom: VexoRoomStats;
  onTokenWillExpire: Record<string, never>;
  onRoomStats: VexoRoomStats;
  onLocalStreamStats: {
    audio_stats: {
      audio_loss_rate: number; send_kbitrate: number; record_sample_rate: number; stats_interval: number;
      rtt: number; num_channels: number; sent_sample_rate: number; jitter: number;
    };
    video_stats: {
      sent_kbitrate: number; input_frame_rate: number; sent_frame_rate: number; encoder_output_frame_rate: number;
      renderer_output_frame_rate: number; stats_interval: number; video_loss_rate: number; rtt: number;
      encoded_bitrate: number; encoded_frame_width: number; encoded_frame_height: number;
      encoded_frame_count: number; codec_type: number; is_screen: boolean; jitter: number;
    };
    local_tx_quality: number; local_rx_quality: number; is_screen: boolean;
  };
  onRemoteStreamStats: {
    uid: string;
    audio_stats: {
      audio_loss_rate: number; received_kbitrate: number; stall_count: number; stall_duration: number;
      e2e_delay: number; playout_sample_rate: number; stats_interval: number; rtt: number; total_rtt: number;
      quality: number; jitter_buffer_delay: number; num_channels: number; received_sample_rate: number;
      frozen_rate: number; concealed_samples: number; concealment_event: number; dec_sample_rate: number;
      dec_duration: number; jitter: number;
    };
    video_stats: {
      width: number; height: number; video_loss_rate: number; received_kbitrate: number;
      decoder_output_frame_rate: number; renderer_output_frame_rate: number; stall_count: number;
      stall_duration: number; e2e_delay: number; is_screen: boolean; stats_interval: number; rtt: number;
      frozen_rate: number; video_index: number; jitter: number;
    };
    remote_tx_quality: number; remote_rx_quality: number; is_screen: boolean;
  };
  /** The user id is only inside "user_info". */
  onUserJoined: { user_info: { uid: string; extra_info: string }; elapsed: number };
  onUserLeave: { uid: string; reason: number };
  onUserPublishStream: { uid: string; type: number };
  onUserUnpublishStream: { uid: string; type: number; reason: number };
  onUserPublishScreen: { uid: string; type: number };
  onUserUnpublishScreen: { uid: string; type: number; reason: number };
  /** The video index is under "video_index" followed by a no-break space (U+00A0). */
  onStreamSubscribed: {
    state_code: number; user_id: string;
    info: {
      is_screen: boolean; sub_video: boolean; sub_audio: boolean; 'video_index\u00a0': number; priority: number;
      svc_layer: number; framerate: number; sub_width: number; sub_height: number; sub_video_index: number;
    };
  };
  onRoomMessageReceived: { message: string; uid: string };
  /** Every octet received, zero octets included, decoded as UTF-8. */
  onRoomBinaryMessageReceived: { message: string; uid: string };
  onUserMessageReceived: { uid: string; message: string };
  /** Every octet received, zero octets included, decoded as UTF-8. */
  onUserBinaryMessageReceived: { message: string; uid: string };
  /** The id the send method answered, as the nearest number. */
  onUserMessageSendResult: { msgid: number; error: number };
  onRoomMessageSendResult: { msgid: number; error: number };
  onVideoStreamBanned: { uid: string; banned: boolean };
  onAVSyncStateChange: { state: number };
  onAudioStreamBanned: { uid: string; banned: boolean };
  /** "info_count" as the engine gave it; "infos" is empty for 0 or less. */
  onForwardStreamStateChanged: { infos: { state: number; error: number; room_id: string }[]; info_count: number };
  onForwardStreamEvent: { infos: { room_id: string; event: number }[]; info_count: number };
  onNetworkQuality: { localQuality: VexoNetworkQuality; remoteQualities: VexoNetworkQuality[] };
  /** After registerRangeAudioObserver; "len" as the engine gave it. */
  onRangeAudioInfo: { range_audio_info: { factor: number; user_id: string }[]; len: number };
};

/** One event of a room: its name and its fields, which narrow on "Type". */
export type VexoRoomEvent = {
  [K in keyof VexoRoomEventObjects]: { Type: K; Object: VexoRoomEventObjects[K] };
}[keyof VexoRoomEventObjects];

/** A room's callback: called with each of its events, on the JavaScript thread. */
export type VexoRoomEventCallback = (event: VexoRoomEvent) => void;

/** Who joins a room: a user id of 1 to 128 of A-Z a-z 0-9 - . @ _, and free text. */
export type VexoRoomUserInfo = { uid: string; extra_info: string };

/** The wanted format of remote video: frames per second and size in pixels. */
export type VexoRemoteVideoConfig = { framerate: number; resolution_width: number; resolution_height: number };

/** How a room is joined. */
export type VexoRoomConfig = {
  room_profile_type: number;
  is_auto_subscribe_audio: boolean;
  is_auto_subscribe_video: boolean;
  is_auto_publish: boolean;
  remote_video_config: VexoRemoteVideoConfig;
};

/** Rooms to forward the published streams to. */
export type VexoForwardStreamConfig = { forward_stream_dests: { room_id: string; token: string }[] };

/** A position in the game's units. */
export type VexoPosition = { x: number; y: number; z: number };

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

/**
 * A room of the engine (exported as zolvanRoom). Made after createDAREvuro,
 * it holds one engine room and delivers that room's events to its callback
 * until destroy (or destroyDAREvuro) ends it. Every method answers -1 on a
 * room that has no engine room (made without an engine, refused, destroyed)
 * and for an argument of the wrong kind; a missing or mistyped key of an
 * object argument throws, after the engine was called with it read as 0,
 * false or ''.
 */
declare class VexoRTCRoom {
  /** Asks the engine for the room; the object holds none when there is no engine or the id is refused. */
  constructor(room_id: string, callback: VexoRoomEventCallback);
  /** The room id given to the constructor; '' without a room. */
  getRoomId(): string;
  /** Ends the room: 0, -1 without one. Events raised before still arrive. */
  destroy(): number;
  /** Joins with a token ('' for none): the engine's answer (0 posted, -1 invalid ids, -2 refused); the outcome arrives as "onRoomStateChanged". */
  joinRoom(token: string, user_info: VexoRoomUserInfo, config: VexoRoomConfig): number;
  /** Leaves the room: 0; "onLeaveRoom" follows. */
  leaveRoom(): number;
  /** Whether the other users see this user: 0. */
  setUserVisibility(enable: boolean): number;
  /** Plays this user's video in sync with the audio of audio_user_id ('' ends it): 0. */
  setMultiDeviceAVSync(audio_user_id: string): number;
  /** Hands the service a new token: 0. */
  updateToken(token: string): number;
  /** The wanted format of user_id's video: 0. */
  setRemoteVideoConfig(user_id: string, config: VexoRemoteVideoConfig): number;
  /** Publishes the media of the main stream (1 audio, 2 video, 3 both): 0. */
  publishStream(media_type: number): number;
  /** Stops publishing the media of the main stream: 0. */
  unpublishStream(media_type: number): number;
  /** Publishes the screen stream (2 video, 3 both, anything else audio): 0. */
  publishScreen(media_type: number): number;
  /** Stops publishing the screen stream (media as publishScreen): 0. */
  unpublishScreen(media_type: number): number;
  /** Subscribes user_id's main stream (2 video, 3 both, anything else audio): 0. */
  subscribeStream(user_id: string, media_type: number): number;
  /** Unsubscribes user_id's main stream (media as subscribeStream): 0. */
  unsubscribeStream(user_id: string, media_type: number): number;
  /** Subscribes user_id's screen stream (media as subscribeStream): 0. */
  subscribeScreen(user_id: string, media_type: number): number;
  /** Unsubscribes user_id's screen stream (media as subscribeStream): 0. */
  unsubscribeScreen(user_id: string, media_type: number): number;
  /** Stops receiving every subscribed stream's audio (0), video (1) or both (2): 0. */
  pauseAllSubscribedStream(media_type: number): number;
  /** Resumes receiving (media as pauseAllSubscribedStream): 0. */
  resumeAllSubscribedStream(media_type: number): number;
  /** A text message to user_id (config 0 reliable and ordered): 0; "onUserMessageSendResult" follows. */
  sendUserMessage(user_id: string, message: string, config: number): number;
  /** The first length octets of data to user_id: the message id, -1 for a length below 0 or above the view's octets. */
  sendUserBinaryMessage(user_id: string, length: number, data: NodeJS.TypedArray, config: number): number;
  /** A text message to the room: the message id; "onRoomMessageSendResult" follows. */
  sendRoomMessage(message: string): number;
  /** The first size octets of data to the room: the message id, -1 for a size below 0 or above the view's octets. */
  sendRoomBinaryMessage(size: number, data: NodeJS.TypedArray): number;
  /** Forwards the published streams to the rooms: the engine's answer (-1 without destinations). */
  startForwardStreamToRooms(config: VexoForwardStreamConfig): number;
  /** Replaces the forwarding destinations: the engine's answer. */
  updateForwardStreamToRooms(config: VexoForwardStreamConfig): number;
  /** Ends forwarding: 0. */
  stopForwardStreamToRooms(): number;
  /** Pauses forwarding to every room: 0. */
  pauseForwardStreamToAllRooms(): number;
  /** Resumes forwarding to every room: 0. */
  resumeForwardStreamToAllRooms(): number;
  /** Range audio on or off: 0, -1 without range audio. */
  enableRangeAudio(enable: boolean): number;
  /** The listener's receive range: the engine's answer (-1 unless 0 <= min <= max, 0 < max). */
  updateReceiveRange(range: { min: number; max: number }): number;
  /** The listener's position for range audio: the engine's answer. */
  updateRangePosition(position: VexoPosition): number;
  /** Delivers the range audio factors as "onRangeAudioInfo": 0. */
  registerRangeAudioObserver(): number;
  /** The attenuation model and its coefficient (a 32-bit float): the engine's answer. */
  setAttenuationModel(type: number, coefficient: number): number;
  /** Spatial audio on or off: 0, -1 without spatial audio. */
  enableSpatialAudio(enable: boolean): number;
  /** The listener's position for spatial audio: the engine's answer. */
  updateSpatialPosition(position: VexoPosition): number;
  /** The listener's axes (32-bit floats): the engine's answer. */
  updateSelfOrientation(orientation: { forward: VexoPosition; right: VexoPosition; up: VexoPosition }): number;
  /** Places the other users' voices by position only: 0. */
  disableRemoteOrientation(): number;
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
