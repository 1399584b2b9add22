// The native class of the JavaScript class "VexoDAREvuro" (exported as
// "zolvanVideo"): the JavaScript face of the process's one engine object.
//
// Threads: the constructor, the destructor and every JavaScript method run
// on the JavaScript thread. The engine calls the handler and observer
// operations on its own threads; each copies its arguments into a closure
// and hands it to the thread-safe function "VexoDAREvuroCallback" (held by
// `m_callbackTsfn`, which swaps and releases it under its own lock: the only
// state those threads share with the JavaScript thread, besides the atomic
// `m_isDestroying` and the frame queue). On the JavaScript thread the
// closure builds the event object {"Type", "Object"} and calls the
// application's callback with it. Events are never dropped on the way while
// a callback function exists; frames wait in a bounded queue per source
// (node/bridge/frame_queue.h), which drops the oldest when JavaScript falls
// behind.
//
// Lifetime: from a successful createDAREvuro until destroyDAREvuro the object
// holds a strong reference to its own JavaScript object, so the engine never
// calls an object that was collected. The destructor clears `single` when it
// names this object, and an object that still holds the engine when it is
// destroyed (teardown of the JavaScript environment) first tears the engine
// down as destroyDAREvuro does.
#ifndef NODE_ADDON_VEXO_DAREVURO_H_
#define NODE_ADDON_VEXO_DAREVURO_H_

#include <napi.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "node/addon/vexo_darevuro_sink.h"
#include "node/addon/vexo_method_tables.h"
#include "node/bridge/callback_handle.h"
#include "node/bridge/frame_queue.h"
#include "vexortc/vexo_rtc_darevuro.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_media_defines.h"

#define VEXO_NODE_DECLARE_VOID(name) void name(const Napi::CallbackInfo& info);
#define VEXO_NODE_DECLARE_VALUE(name) \
  Napi::Value name(const Napi::CallbackInfo& info);
#define VEXO_NODE_DECLARE_BUILT VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_Number VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_String VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_Array VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_Object VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE_Boolean VEXO_NODE_DECLARE_VALUE
#define VEXO_NODE_DECLARE(name, kind) VEXO_NODE_DECLARE_##kind(name)

class VexoDAREvuro : public Napi::ObjectWrap<VexoDAREvuro>,
                     public vexortc::IDAREvuroEventHandler,
                     public vexortc::IRTCASREngineEventHandler,
                     public vexortc::IVideoFrameObserver,
                     public vexortc::ITranscoderObserver,
                     public vexortc::IAudioFrameObserver,
                     public vexortc::IPushSingleStreamToCDNObserver {
 public:
  // Defines the JavaScript class "VexoDAREvuro" with its 126 methods in the
  // order of VEXO_DAREVURO_METHODS.
  static Napi::Function DefineJsClass(Napi::Env env);

  // The JavaScript constructor (no argument is read): binds to `this`,
  // starts without engine and stores the object in `single`.
  explicit VexoDAREvuro(const Napi::CallbackInfo& info);
  ~VexoDAREvuro() override;

  // `single`, or null when no video object exists (then there is no engine
  // either). It never makes a video object: a room made without one has no
  // engine to reach, as a room made before createDAREvuro.
  static VexoDAREvuro* getInstance(const Napi::CallbackInfo& info);

  // Module functions, exported without a function name of their own.
  // stTest1(): writes its entry and exit lines, returns the number 0.
  static Napi::Value stTest1(const Napi::CallbackInfo& info);
  // getSDKVersion(): the framework's version text as a string.
  static Napi::Value getSDKVersion(const Napi::CallbackInfo& info);
  // getCurrentProcessId(): the decimal process id as a string.
  static Napi::Value getCurrentProcessId(const Napi::CallbackInfo& info);
  // getErrorDescription(code: number): the framework's English text of the
  // error code ("No description." for unknown codes); the empty string when
  // the argument is not a number.
  static Napi::Value getErrorDescription(const Napi::CallbackInfo& info);

  // The JavaScript methods, one member of the same name each. The built ones:
  // test1(): writes "test1", returns undefined.
  // createDAREvuro(app_id: string, log_dir: string, callback: function,
  //   parameters: string): creates (or joins) the engine and opens the log
  //   file "<log_dir or getDocPath()>/<local time>-node.log": 0, or -1 for
  //   app_id or log_dir not strings or when the engine cannot be built. A
  //   callback that is not a function raises a JavaScript exception.
  // destroyDAREvuro(): tears the engine down and closes the log: 0, or -1
  //   without an engine.
  // setBusinessId(business_id: string): 0, or -1 without an engine or for an
  //   argument that is not a string.
  // startNetworkDetection(uplink: boolean, uplink_kbps: number,
  //   downlink: boolean, downlink_kbps: number): the engine's start result,
  //   -1 without an engine or for arguments of the wrong kind.
  // stopNetworkDetection(): 0, or -1 without an engine.
  // feedback(options: number[], description: string): options 0 and 1 to 12
  //   become the problem bits 0 and 1 << (k - 1), others are skipped; the
  //   engine's result, -1 without an engine or when options is not an array.
  // setRuntimeParameters(parameters: string): 0, or -1 without an engine or
  //   when the argument is not a string.
  // setRemoteUserPriority(room_id: string, user_id: string, priority:
  //   number): the engine's result, -1 without an engine or for arguments of
  //   the wrong kind.
  // setPublicStreamVideoSink(stream_id: string): makes the sink of the
  //   public stream (none when it has one already) and attaches it to the
  //   engine, which then delivers the stream's frames as
  //   "onPublicStreamVideoFrame": 0, or -1 without an engine or when
  //   stream_id is not a string.
  // unsetPublicStreamVideoSink(stream_id: string): detaches the stream's
  //   sink from the engine and destroys it: 0 whether or not there was one,
  //   -1 when stream_id is not a string.
  // Audio capture, playback, voice and screen audio; each answers -1 without
  // an engine or for an argument of the wrong kind (the engine is then not
  // called), else 0 once the engine was called:
  // setPlaybackVolume(volume: number): the volume of all remote audio
  //   played; numbers are taken as 32-bit integers (fractions cut).
  // muteAudioPlayback(mute: number): any number but 0 mutes all playback, 0
  //   unmutes it.
  // setCaptureVolume(index: number, volume: number): the capture volume of
  //   the main (0) or screen (1) stream.
  // startAudioCapture(), stopAudioCapture(): microphone capture on and off.
  // setAudioProfile(profile: number): 0 default, 1 fluent, 2 standard, 3 HD.
  // setVoiceChangerType(type: number), setVoiceReverbType(type: number): the
  //   voice changer and reverberation presets (0 original).
  // setRemoteAudioPlaybackVolume(room_id: string, user_id: string, volume:
  //   number): the playback volume of one remote user.
  // enableVocalInstrumentBalance(enable: boolean): also -1 when the engine
  //   has no audio device manager.
  // setScreenAudioStreamIndex(index: number): sends the computer's sound
  //   with the main (0) or screen (1) stream.
  // startScreenAudioCapture(), stopScreenAudioCapture(): capture of the
  //   computer's sound output on and off.
  // startMacScreenAudioCapture(device_id: string): the same from the given
  //   device (empty: the default); ids longer than 511 octets are cut.
  // Video capture, mirror, camera and encoder configuration; each answers -1
  // without an engine or for an argument of the wrong kind (the engine is
  // then not called). Configuration objects (an object or a function) are
  // read property by property as 32-bit integers; an absent property leaves
  // a pending JavaScript error, reads as 0 with every later one, and the
  // engine is still called:
  // startVideoCapture(), stopVideoCapture(): camera capture on and off: 0.
  // setVideoEncoderConfig(configs: {width, height, frameRate, maxBitrate,
  //   encoderPreference}[]): the camera stream's layers, all handed over:
  //   the engine's result (it takes 1 to 4), -1 for an empty array.
  // setMaxVideoEncoderConfig(config), setScreenVideoEncoderConfig(config):
  //   one encoder record of the same five properties for the camera's
  //   maximum or for the screen stream: the engine's result.
  // setVideoCaptureConfig(config: {capturePreference, width, height,
  //   frameRate}): the engine's result.
  // setLocalVideoMirrorType(type: number): 0 none, 1 render, 3 render and
  //   encoder; any other number changes nothing: 0.
  // switchCamera(camera: number): 0 selects the back camera, any other
  //   number the front one: 0.
  // Echo test and audio device test initialisation:
  // startEchoTest(config: {audioPropertiesReportInterval, uid, roomId,
  //   token}, play_delay_time: number): an audio-only echo test played back
  //   after the delay in ms; the engine's result, -1 without an engine or
  //   for arguments of the wrong kind. An absent property leaves a pending
  //   JavaScript error and reads as 0 or empty with the later ones; the token
  //   is never logged. The result arrives as "onEchoTestResult".
  // stopEchoTest(): the engine's result, -1 without an engine.
  // initAudioPlaybackDeviceForTest(device_id: string),
  // initAudioCaptureDeviceForTest(device_id: string): prepare the device for
  //   the device tests: the manager's result, -1 without an engine or its
  //   audio device manager, or when device_id is not a string.
  // Stream fallback, simulcast and SEI messages:
  // setPublishFallbackOption(option: number),
  // setSubscribeFallbackOption(option: number): the engine's fallback
  //   option value; the engine's result, -1 without an engine or when option
  //   is not a number.
  // enableSimulcastMode(enable: boolean): 0, or -1 without an engine or when
  //   enable is not a boolean.
  // sendSEIMessage(stream_index: number, message: TypedArray, repeat_count:
  //   number): sends the octets of the typed array's view (any element
  //   kind) with the main (0) or screen (1) stream; the engine's result (-1
  //   for no octets, more than 4096 or a negative repeat count), -1 without
  //   an engine or for arguments of the wrong kind (a plain array, an
  //   ArrayBuffer or a DataView is refused).
  // Audio mixing, through the engine's mixing manager (fetched on each
  // call). Each answers -1 without an engine, without a mixing manager or
  // for an argument of the wrong kind (startAudioMixing, stopAudioMixing,
  // pauseAudioMixing and resumeAudioMixing test the kinds before fetching
  // the manager, the others after); arguments are numbers unless named:
  // startAudioMixing(mix_id, file_path: string, config: {type, play_count,
  //   position, callback_on_progress_interval}): 0; an absent property
  //   leaves a pending JavaScript error and reads 0 with the later ones.
  //   State changes arrive as "onAudioMixingStateChanged", positions as
  //   "onAudioMixingPlayingProgress".
  // stopAudioMixing(mix_id), pauseAudioMixing(mix_id),
  // resumeAudioMixing(mix_id), preloadAudioMixing(mix_id, file_path:
  //   string), unloadAudioMixing(mix_id), setAudioMixingVolume(mix_id,
  //   volume, type), setAudioMixingPosition(mix_id, position_ms),
  //   setAudioMixingPitch(mix_id, semitones), setAudioMixingPlaybackSpeed(
  //   mix_id, percent), setAudioMixingLoudness(mix_id, loudness: a 32-bit
  //   float), setAudioMixingProgressInterval(mix_id, interval_ms),
  //   selectAudioTrack(mix_id, track_index): 0.
  // setAudioMixingDualMonoMode(mix_id, mode): 2 left, 3 right, 4 mixed, any
  //   other number automatic: 0.
  // getAudioMixingDuration(mix_id), getAudioMixingCurrentPosition(mix_id)
  //   (ms), getAudioTrackCount(mix_id): the manager's answer, -1 for an id
  //   not in use.
  // Devices. The audio methods go through the engine's audio device
  // manager, the camera methods through its video device manager (fetched on
  // each call); without an engine or manager setters answer -1, getters "",
  // 0 or false and enumerations []. Setters answer the manager's result, -1
  // for an argument of the wrong kind:
  // followSystemPlaybackDevice(follow: boolean),
  // followSystemCaptureDevice(follow: boolean): 0 once handed over.
  // setAudioPlaybackDevice(id: string), setAudioCaptureDevice(id: string),
  // setVideoCaptureDevice(id: string).
  // getAudioPlaybackDevice(), getAudioCaptureDevice(),
  //   getVideoCaptureDevice(): the id (at most 511 octets).
  // enumerateAudioPlaybackDevices(), enumerateAudioCaptureDevices(),
  //   enumerateVideoCaptureDevices(): [{device_name, device_id}].
  // setAudioPlaybackDeviceVolume(volume: number),
  //   setAudioCaptureDeviceVolume(volume: number): unsigned 32-bit volume.
  // getAudioPlaybackDeviceVolume(), getAudioCaptureDeviceVolume(): the
  //   volume (0 when the manager wrote none).
  // setAudioPlaybackDeviceMute(mute: boolean),
  //   setAudioCaptureDeviceMute(mute: boolean); getAudioPlaybackDeviceMute(),
  //   getAudioCaptureDeviceMute(): the flag.
  // startAudioPlaybackDeviceTest(path: string, interval_ms: number): plays
  //   the file, reporting "onAudioPlaybackDeviceTestVolume" each interval; a
  //   non-number interval leaves a pending JavaScript error and reads 0.
  // stopAudioPlaybackDeviceTest().
  // enableAudioPropertiesReport(interval_ms: number, enable_spectrum:
  //   boolean, enable_vad: boolean): asks the engine for audio property
  //   reports at the interval: 0, or -1 without an engine or its audio device
  //   manager, or for arguments of the wrong kind.
  // setLocalVoicePitch(pitch: number): shifts the local voice's pitch
  //   (32-bit integer): 0, or -1 without an engine or when pitch is not a
  //   number.
  // Video effects (node/addon/darevuro_effects_methods.cc), through the
  // engine's effect interface fetched on each call; each answers -1 without an
  // engine or effect interface (looked for before the arguments) or for an
  // argument of the wrong kind ("Param Invalid: %s(%d)"); floats are 32-bit:
  // enableEffect(enable: boolean), setColorFilter(path: string),
  //   setColorFilterIntensity(intensity), updateNode(node: string, key:
  //   string, value): the effect's result.
  // setAlgoModelPath(path: string), setEffectNodes(nodes: array, each
  //   element taken as its string): 0.
  // enableEffectBeauty(enable: boolean), setBeautyIntensity(mode,
  //   intensity): call the engine itself (no effect interface needed): the
  //   engine's result.
  // setBackgroundSticker(model_path, source: {source_type, source_color,
  //   source_path}): tests nothing (conversion failures stay pending): the
  //   effect's result.
  // disableBackground(): calls nothing: 0, -1 without an engine.
  // Screen sources (node/addon/darevuro_screen_sources_methods.cc):
  // getScreenCaptureSourceList(): [{type, source_id, source_name,
  //   application, primaryMonitor, x, y, width, height, pid, region_rect}],
  //   [] without an engine or list; the list is released.
  // getThumbnail(type, source_id, max_width, max_height),
  //   getWindowAppIcon(source_id, max_width, max_height): numbers as 32-bit
  //   integers (the id widened with its sign): {data: base64 PNG, or "null"
  //   when the frame's picture cannot be made, width, height} of the frame,
  //   which is released; {} without an engine, for an argument that is not
  //   a number ("%s(%d), Param Invalid") or without a frame.
  // Watermark (node/addon/darevuro_watermark_methods.cc); -1 without an engine
  // or for an argument of the wrong kind ("Param Invalid: %s(%d)"):
  // setVideoWatermark(stream_index, image_path: string, config:
  //   {visibleInPreview, positionInLandscapeMode, positionInPortraitMode}):
  //   the engine places the landscape position {x, y, width, height} (32-bit
  //   floats); conversion failures of the keys stay pending: the engine's
  //   result.
  // clearVideoWatermark(stream_index): the engine's result.
  // Screen video capture (node/addon/darevuro_screen_capture_methods.cc); -1
  // without an engine or for an argument of the wrong kind ("%s(%d), Param
  // Invalid"); keys of objects are not tested (conversion failures stay
  // pending), window ids are elements taken as numbers, then 32-bit:
  // startScreenVideoCapture(source: {type, source_id, source_name}, params:
  //   {region_rect, capture_mouse_cursor, filter_config, highlight_config}):
  //   highlight keys replace their presets only when of their kind; the
  //   engine's result.
  // updateScreenCaptureRegion({x, y, width, height}),
  //   updateScreenCaptureHighlightConfig({enable_highlight, border_color,
  //   border_width}), updateScreenCaptureFilterConfig(window_ids: array),
  //   updateScreenCaptureMouseCursor(state), stopScreenVideoCapture(): 0.
  // Messaging outside rooms (node/addon/darevuro_messaging_methods.cc); -1
  // without an engine or for an argument of the wrong kind ("%s(%d), Param
  // is invalid"); no token, signature or message text is logged:
  // login(token: string, user_id: string): the engine's result; the outcome
  //   arrives as "onLoginResult".
  // logout(), updateLoginToken(token: string), setServerParams(signature:
  //   string, url: string), getPeerOnlineStatus(peer_user_id: string): 0;
  //   outcomes arrive as "onLogout", "onServerParamsSetResult" and
  //   "onGetPeerOnlineStatus".
  // sendUserMessageOutsideRoom(user_id: string, message: string, config),
  //   sendServerMessage(message: string): the message id (low 32 bits).
  // sendUserBinaryMessageOutsideRoom(user_id: string, length, message:
  //   TypedArray, config), sendServerBinaryMessage(length, message:
  //   TypedArray): the first `length` octets of the view, in place; also -1
  //   for a length below 0 or beyond the view's octets: the message id.
  // Local recording, speech recognition and encryption
  // (node/addon/darevuro_recording_methods.cc); -1 without an engine or for an
  // argument of the wrong kind; keys of objects are not tested (conversion
  // failures stay pending); no token or key is logged:
  // startFileRecording(stream_index, config: {dir_path, file_type},
  //   recording_type): the engine's result; state and progress arrive as
  //   "onRecordingStateUpdate" and "onRecordingProgressUpdate".
  // stopFileRecording(stream_index): 0.
  // startASR(config: {app_id, user_id, authorization_type, access_token,
  //   secret_key, cluster}): 0; results arrive as "onASRSuccess",
  //   "onMessage" and "onASRError" (also the engine's refusal).
  // stopASR(): the engine's result.
  // setEncryptInfo(encrypt_type, key: string): the key's UTF-8 octets: 0.
  // Live transcoding (node/addon/darevuro_transcoding_methods.cc), built
  // through buildLiveTranscodeParam; the engine's verdict arrives as
  // "onStreamMixingEvent":
  // startLiveTranscoding(task_id: string, transcoding: object): 0, -1
  //   without an engine or for arguments of the wrong kind.
  // updateLiveTranscoding(task_id, transcoding: object): 0, -1 without an
  //   engine or when transcoding is not an object.
  // stopLiveTranscoding(task_id): 0, -1 without an engine.
  // Public streams and single-stream pushes
  // (node/addon/darevuro_public_stream_methods.cc); -1 without an engine or for
  // arguments of the wrong kind:
  // startPushPublicStream(stream_id: string, public_stream: object),
  //   updatePublicStreamParam(stream_id: string, public_stream: object):
  //   built through buildPublicStream (canvas "0x000000", layout mode 2):
  //   the engine's result; "onPushPublicStreamResult" follows.
  // stopPushPublicStream(stream_id: string), startPlayPublicStream(
  //   stream_id: string), stopPlayPublicStream(stream_id: string): the
  //   engine's result; playing reports "onPlayPublicStreamResult".
  // startPushSingleStreamToCDN(task_id: string, stream: {room_id, uri,
  //   user_id, is_screen_stream}): 0; the outcome arrives as
  //   "onStreamPushEvent".
  // stopPushStreamToCDN(task_id): 0.
  // The others answer through the not-available helper
  // (node/bridge/not_available.h).
  VEXO_DAREVURO_METHODS(VEXO_NODE_DECLARE)

  // The process-wide pointer to the most recently constructed video object,
  // cleared when that object is destroyed.
  static VexoDAREvuro* single;
  // Left empty and never released (suppress-destruct).
  static Napi::FunctionReference constructor;

  // The engine; null without one. Not owned: released only through the
  // export destroyDAREvuro.
  vexortc::IDAREvuro* m_pDarEvuro = nullptr;

  // The public-stream sinks, in the order they were made, at most one per
  // stream id; owned. JavaScript thread only.
  std::vector<std::unique_ptr<VexoDAREvuroSink>> m_videoSinks;

  // Engine side, on engine threads: each event handler copies its arguments
  // and queues one event for the callback; the frame observers queue their
  // frames on the bounded frame queue. Observers answer false (the engine
  // does not rely on the answer).
  void onWarning(int warn) override;
  void onError(int err) override;
  void onLogReport(const char* log_type, const char* log_content) override;
  void onConnectionStateChanged(vexortc::ConnectionState state) override;
  void onNetworkTypeChanged(vexortc::NetworkType type) override;
  void onSimulcastSubscribeFallback(
      const vexortc::RemoteStreamSwitch& event) override;
  void onPerformanceAlarms(vexortc::PerformanceAlarmMode mode,
                           const char* room_id,
                           vexortc::PerformanceAlarmReason reason,
                           const vexortc::SourceWantedData& data) override;
  void onSysStats(const vexortc::SysStats& stats) override;
  void onNetworkDetectionResult(vexortc::NetworkDetectionLinkType type,
                                vexortc::NetworkQuality quality,
                                int rtt,
                                double lost_rate,
                                int bitrate,
                                int jitter) override;
  void onNetworkDetectionStopped(
      vexortc::NetworkDetectionStopReason reason) override;
  void onEchoTestResult(vexortc::EchoTestResult result) override;
  void onAudioMixingStateChanged(int mix_id,
                                 vexortc::AudioMixingState state,
                                 vexortc::AudioMixingError error) override;
  void onAudioMixingPlayingProgress(int mix_id, int64_t progress) override;
  void onAudioDeviceStateChanged(
      const char* device_id,
      vexortc::RTCAudioDeviceType device_type,
      vexortc::MediaDeviceState device_state,
      vexortc::MediaDeviceError device_error) override;
  void onVideoDeviceStateChanged(
      const char* device_id,
      vexortc::DAREvuroDeviceType device_type,
      vexortc::MediaDeviceState device_state,
      vexortc::MediaDeviceError device_error) override;
  void onAudioPlaybackDeviceTestVolume(int volume) override;
  // Media state, first-frame, send and play state, SEI and audio-level
  // events (node/addon/vexo_darevuro_media_events.cc).
  void onLocalAudioStateChanged(vexortc::LocalAudioStreamState state,
                                vexortc::LocalAudioStreamError error) override;
  void onUserStartAudioCapture(const char* room_id,
                               const char* user_id) override;
  void onUserStopAudioCapture(const char* room_id,
                              const char* user_id) override;
  void onUserStartVideoCapture(const char* room_id,
                               const char* user_id) override;
  void onUserStopVideoCapture(const char* room_id,
                              const char* user_id) override;
  void onLocalVideoSizeChanged(vexortc::StreamIndex index,
                               const vexortc::VideoFrameInfo& info) override;
  void onRemoteVideoSizeChanged(vexortc::RemoteStreamKey key,
                                const vexortc::VideoFrameInfo& info) override;
  void onFirstLocalVideoFrameCaptured(vexortc::StreamIndex index,
                                      vexortc::VideoFrameInfo info) override;
  void onFirstRemoteAudioFrame(const vexortc::RemoteStreamKey& key) override;
  void onRemoteAudioStateChanged(
      const vexortc::RemoteStreamKey& key,
      vexortc::RemoteAudioState state,
      vexortc::RemoteAudioStateChangeReason reason) override;
  void onLocalVideoStateChanged(vexortc::StreamIndex index,
                                vexortc::LocalVideoStreamState state,
                                vexortc::LocalVideoStreamError error) override;
  void onRemoteVideoStateChanged(
      vexortc::RemoteStreamKey key,
      vexortc::RemoteVideoState state,
      vexortc::RemoteVideoStateChangeReason reason) override;
  void onFirstRemoteVideoFrameRendered(
      vexortc::RemoteStreamKey key,
      const vexortc::VideoFrameInfo& info) override;
  void onFirstRemoteVideoFrameDecoded(
      vexortc::RemoteStreamKey key,
      const vexortc::VideoFrameInfo& info) override;
  void onFirstLocalAudioFrame(vexortc::StreamIndex index) override;
  void onSEIMessageReceived(vexortc::RemoteStreamKey stream_key,
                            const uint8_t* message,
                            int length) override;
  void onRemoteAudioPropertiesReport(
      const vexortc::RemoteAudioPropertiesInfo* audio_properties_infos,
      int audio_properties_info_number,
      int total_remote_volume) override;
  void onLocalAudioPropertiesReport(
      const vexortc::LocalAudioPropertiesInfo* audio_properties_infos,
      int audio_properties_info_number) override;
  void onActiveSpeaker(const char* room_id, const char* uid) override;
  void onAudioFrameSendStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override;
  void onVideoFrameSendStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override;
  void onScreenVideoFrameSendStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFrameSendState state) override;
  void onAudioFramePlayStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override;
  void onVideoFramePlayStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override;
  void onScreenVideoFramePlayStateChanged(
      const char* room_id,
      const vexortc::RtcUser& user,
      vexortc::FirstFramePlayState state) override;
  // Public streams (node/addon/darevuro_public_stream_methods.cc).
  void onPlayPublicStreamResult(const char* public_stream_id,
                                int error_code) override;
  void onPublicStreamSEIMessageReceived(const char* public_stream_id,
                                        const uint8_t* message,
                                        int length) override;
  void onFirstPublicStreamVideoFrameDecoded(
      const char* public_stream_id,
      const vexortc::VideoFrameInfo& info) override;
  void onPushPublicStreamResult(const char* room_id,
                                const char* public_stream_id,
                                int error_code) override;
  void onFirstPublicStreamAudioFrame(const char* public_stream_id) override;
  // Local recording (node/addon/darevuro_recording_methods.cc).
  void onRecordingStateUpdate(vexortc::StreamIndex type,
                              vexortc::RecordingState state,
                              vexortc::RecordingErrorCode error_code,
                              vexortc::RecordingInfo info) override;
  void onRecordingProgressUpdate(vexortc::StreamIndex type,
                                 vexortc::RecordingProgress process,
                                 vexortc::RecordingInfo info) override;
  // Messaging outside rooms (node/addon/darevuro_messaging_methods.cc).
  void onLoginResult(const char* uid, int error_code, int elapsed) override;
  void onLogout() override;
  void onServerParamsSetResult(int error) override;
  void onGetPeerOnlineStatus(const char* peer_user_id, int status) override;
  void onUserMessageReceivedOutsideRoom(const char* uid,
                                        const char* message) override;
  void onUserBinaryMessageReceivedOutsideRoom(const char* uid,
                                              int size,
                                              const uint8_t* message) override;
  void onUserMessageSendResultOutsideRoom(int64_t msgid, int error) override;
  void onServerMessageSendResult(int64_t msgid,
                                 int error,
                                 const vexortc::ServerACKMsg& msg) override;

  void onSuccess() override;
  void onMessage(const char* message) override;
  void onError(int error_code, const char* error_message) override;
  bool onLocalScreenFrame(vexortc::IVideoFrame* frame) override;
  bool onLocalVideoFrame(vexortc::IVideoFrame* frame) override;
  bool onRemoteScreenFrame(const char* room_id,
                           const char* user_id,
                           vexortc::IVideoFrame* frame) override;
  bool onRemoteVideoFrame(const char* room_id,
                          const char* user_id,
                          vexortc::IVideoFrame* frame) override;
  // Merged frames are not delivered: answers false.
  bool onMergeFrame(const char* room_id,
                    const char* user_id,
                    vexortc::IVideoFrame* frame) override;
  void onStreamMixingEvent(vexortc::StreamMixingEvent event,
                           const char* task_id,
                           vexortc::StreamMixingErrorCode error,
                           vexortc::StreamMixingType mix_type) override;
  void onStreamMixingVideoFrame(const char* task_id,
                                vexortc::IVideoFrame* frame) override;
  void onRecordAudioFrame(const vexortc::IAudioFrame& audio_frame) override;
  void onPlaybackAudioFrame(const vexortc::IAudioFrame& audio_frame) override;
  void onRemoteUserAudioFrame(const vexortc::RemoteStreamKey& stream_info,
                              const vexortc::IAudioFrame& audio_frame) override;
  void onMixedAudioFrame(const vexortc::IAudioFrame& audio_frame) override;
  void onRecordScreenAudioFrame(
      const vexortc::IAudioFrame& audio_frame) override;
  void onStreamPushEvent(vexortc::SingleStreamPushEvent event,
                         const char* task_id,
                         int error) override;

  // Turns the transcoding object of startLiveTranscoding and
  // updateLiveTranscoding into a parameter object for one engine call
  // (`mode` "StartLiveTranscoding", with this object as the task's
  // observer, or "UpdateLiveTranscoding"); keys are not tested (conversion
  // failures stay pending). JavaScript thread.
  void buildLiveTranscodeParam(const std::string& task_id,
                               const Napi::Value& transcoding,
                               const char* mode);

  // Turns the public-stream object of startPushPublicStream and
  // updatePublicStreamParam into a parameter object for one engine call
  // (`mode` "startPushPublicStream" or "updatePublicStreamParam"): the
  // engine's result, -1 for another mode. Keys are not tested (conversion
  // failures stay pending), region texts are taken only when they are
  // strings. JavaScript thread.
  int buildPublicStream(const std::string& stream_id,
                        const Napi::Value& public_stream,
                        const char* mode);

  // A frame of the public stream `stream_id`, from its sink: delivered as
  // "onPublicStreamVideoFrame" with the stream id as channel, user and
  // stream id. Engine thread; answers false.
  bool onPublicStreamVideoFrame(const char* stream_id,
                                vexortc::IVideoFrame* frame);

  // Converts `frame` to I420, keeps a copy and queues it as the event
  // `event` of the source (event, channel id, user id); null texts are
  // empty. The engine's frame is not touched after the call. Engine thread.
  void processVideoFrame(vexortc::IVideoFrame* frame,
                         const char* event,
                         const char* channel_id,
                         const char* user_id);
  // Copies the samples and format of `frame` (valid during the call only)
  // and queues them as the event `event`. Engine thread.
  void processAudioFrame(const vexortc::IAudioFrame& frame, const char* event);

  // Hands `deliver` to the JavaScript thread through the callback function,
  // where it runs with the environment and the application's callback. Any
  // thread. Answers the hand-over's status: 0 when queued; otherwise the
  // closure was destroyed unrun (kVexoNoCallbackFunction when there is no
  // callback function: reported once per function).
  int QueueToJavaScript(std::function<void(Napi::Env, Napi::Function)> deliver);

  // The frame queue's counters: frames dropped per event name, frames
  // waiting now, the most that ever waited in one source.
  std::map<std::string, uint64_t> FrameDropCounts() const;
  size_t PendingFrames() const;
  size_t MostPendingFrames() const;

#ifdef VEXO_NODE_TEST_HOOKS
  // Test builds only: the next `count` hand-overs fail as they do while
  // Node-API closes the callback function.
  void FailHandOversForTest(int count);
  // Live event closures (made and not yet destroyed).
  static int LiveClosuresForTest();
#endif

  // The shared part of the bridge: the callback function and the frame
  // queue, kept alive by the tickets on their way to the JavaScript thread.
  struct Bridge;

 private:
  // Writes "%s(%d), callback while destroying eninge" for `handler` (its
  // `line`) while the engine is being destroyed.
  void WarnIfDestroying(const char* handler, int line);
  // Queues a frame of `event` from `source` on the frame queue.
  void QueueFrame(const std::string& source,
                  const std::string& event,
                  int64_t weight,
                  int64_t limit,
                  std::unique_ptr<VexoFrameQueue::Item> item);
  // Replaces the callback function with `next` (empty for none) and
  // releases the one it replaces, outside the lock.
  void SwapCallback(Napi::ThreadSafeFunction next);
  // What destroyDAREvuro does once the engine test passed: destroys the
  // engine, then the video sinks, and detaches every video object that
  // holds it. The callback functions are released unless the environment
  // is being torn down (Node-API then finalises them itself).
  void TearDownEngine(const char* caller, bool release_callbacks);
  // Detaches this object from the engine after the engine is gone.
  void DetachFromEngine(bool release_callback);

  std::shared_ptr<Bridge> bridge_;
  std::atomic<bool> m_isDestroying{false};
  std::string log_dir_;
  // Whether this object holds the strong reference to its JavaScript object.
  bool pinned_ = false;
};

#endif  // NODE_ADDON_VEXO_DAREVURO_H_
