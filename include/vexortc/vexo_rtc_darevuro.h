// The DAREvuro engine: the one engine object of a process that works with
// rooms created by createRTCRoom. An application creates it with
// createDAREvuro, calls its operations from any thread and destroys it with
// destroyDAREvuro. Events reach the IDAREvuroEventHandler given at creation
// on the engine's callback thread; the handler must stay alive until
// destroyDAREvuro returns.
#ifndef VEXORTC_VEXO_RTC_DAREVURO_H_
#define VEXORTC_VEXO_RTC_DAREVURO_H_

#include <stddef.h>
#include <stdint.h>

#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_export.h"
#include "vexortc/vexo_rtc_frame_observer.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_room.h"
#include "vexortc/vexo_rtc_video_frame.h"

namespace vexortc {

// Parameters of pushing one stream to a CDN address.
struct PushSingleStreamParam {
  const char* room_id = nullptr;
  const char* user_id = nullptr;
  const char* uri = nullptr;
  bool is_screen_stream = false;
};

// The engine object of the public API, one per process (createDAREvuro): audio
// and video capture, devices, effects, observers, messages outside rooms and
// the rooms it creates. int operations return 0 on success and a negative
// error code (getErrorDescription gives its text) on failure, bool operations
// false, getters null; void operations log what they refuse.
// Operations keep their order: bindings call them through this table.
// Objects returned by the manager getters, getVideoEffectInterface and
// getCameraControl belong to the engine; rooms are freed with their own
// destroy(); source lists and frames from getScreenCaptureSourceList,
// getThumbnail and getWindowAppIcon are freed with release().
class IDAREvuro {
 public:
  // The capture volume of the `index` stream, handed to its audio track on the
  // audio queue.
  virtual void setCaptureVolume(StreamIndex index, int volume) = 0;
  // The volume of all remote audio played, handed to the audio engine on the
  // audio queue.
  virtual void setPlaybackVolume(int volume) = 0;
  // Turns in-ear monitoring (hearing one's own capture) on or off.
  virtual void setEarMonitorMode(EarMonitorMode mode) = 0;
  // The in-ear monitoring volume, 0..100; a value outside, or external capture
  // and playout, is ignored.
  virtual void setEarMonitorVolume(int volume) = 0;
  // Starts the microphone (or the external source); nothing while an echo test
  // runs (warning -2017). Device failures arrive as onAudioDeviceStateChanged /
  // onWarning on the callback thread.
  virtual void startAudioCapture() = 0;
  // Stops the audio capture; nothing while an echo test runs (warning -2017).
  virtual void stopAudioCapture() = 0;
  // The audio scenario (music, communication, ...), which sets the audio
  // engine's processing.
  virtual void setAudioScenario(AudioScenarioType scenario) = 0;
  // The voice changer effect of the local capture.
  virtual void setVoiceChangerType(VoiceChangerType voice_changer) = 0;
  // The reverb effect of the local capture.
  virtual void setVoiceReverbType(VoiceReverbType voice_reverb) = 0;
  // The audio quality profile (sample rate, channels, bitrate) of the sent
  // audio.
  virtual void setAudioProfile(AudioProfileType audio_profile) = 0;
  // Internal (microphone) or external (pushExternalAudioFrame) audio source: 0;
  // -1 while an echo test runs or without an audio engine; -2 while the
  // external audio device of enableExternalAudioDevice is in use.
  virtual int setAudioSourceType(AudioSourceType type) = 0;
  // Internal (speaker) or external (pullExternalAudioFrame) playout: 0; -1
  // without an audio engine; -2 while the external audio device is in use.
  virtual int setAudioRenderType(AudioRenderType type) = 0;
  // Pushes one 10 ms frame of PCM into the external audio source
  // (setAudioSourceType external first). 1 when the frame was taken, 0 when
  // refused (not external, wrong format, or no audio engine): this one returns
  // a bool as int. The caller keeps the frame.
  virtual int pushExternalAudioFrame(IAudioFrame* audio_frame) = 0;
  // Fills `audio_frame` with the next 10 ms of playout from the external render
  // (setAudioRenderType external first). 1 when filled, 0 when refused: a bool
  // as int.
  virtual int pullExternalAudioFrame(IAudioFrame* audio_frame) = 0;
  // Starts the camera (or the external source); nothing while an echo test runs
  // (warning -2017). Device states arrive as onVideoDeviceStateChanged on the
  // callback thread.
  virtual void startVideoCapture() = 0;
  // Stops the video capture; nothing while an echo test runs.
  virtual void stopVideoCapture() = 0;
  // The camera capture preference and, for the manual preference, the size and
  // frame rate (each above 0). 0, or -1 for a manual preference with a size or
  // rate of 0 or less.
  virtual int setVideoCaptureConfig(
      const VideoCaptureConfig& video_capture_config) = 0;
  // Sends the main video in several layers (simulcast) or one. Always 0.
  virtual int enableSimulcastMode(bool enabled) = 0;
  // The largest layer the main video may be sent as (at most 8K, each side
  // within the limit). 0; -1 for a larger size or while an echo test runs.
  virtual int setMaxVideoEncoderConfig(
      const VideoEncoderConfig& max_solution) = 0;
  // The main video's layers: `solution_num` 1 to 4 configurations, largest
  // first with strictly fewer pixels each, at most 8K. 0; -1 for a null list, a
  // count outside 1..4, a size above 8K, a wrong order, or while an echo test
  // runs.
  virtual int setVideoEncoderConfig(const VideoEncoderConfig* channel_solutions,
                                    int solution_num) = 0;
  // The screen stream's encoding: size (0 or more) and frame rate (above 0). 0,
  // or -1 for a negative size or a frame rate of 0 or less.
  virtual int setScreenVideoEncoderConfig(
      const ScreenVideoEncoderConfig& screen_solution) = 0;
  // The layers of the `index` stream; for the screen stream the first
  // configuration applies. Results as the main-stream form above.
  virtual int setVideoEncoderConfig(StreamIndex index,
                                    const VideoEncoderConfig* solutions,
                                    int solution_num) = 0;
  // Renders the local `index` stream into the platform view of `canvas`. Always
  // 0.
  virtual int setLocalVideoCanvas(StreamIndex index,
                                  const VideoCanvas& canvas) = 0;
  // Changes the render mode and background colour (0xRRGGBB) of the local
  // canvas.
  virtual void updateLocalVideoCanvas(StreamIndex index,
                                      RenderMode render_mode,
                                      uint32_t background_color) = 0;
  // Renders the remote stream `stream_key` into the platform view of `canvas`.
  virtual void setRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                          const VideoCanvas& canvas) = 0;
  // Changes the render mode and background colour of a remote canvas.
  virtual void updateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                             RenderMode render_mode,
                                             uint32_t background_color) = 0;
  // Hands the local `index` stream's frames to `video_sink` in
  // `required_format` (null removes it; the previous sink gets release()).
  // Frames arrive on the video capture thread.
  virtual void setLocalVideoSink(StreamIndex index,
                                 IVideoSink* video_sink,
                                 IVideoSink::PixelFormat required_format) = 0;
  // Hands the remote stream `stream_key`'s decoded frames to `video_sink` in
  // `required_format` (null removes it; the previous sink gets release()).
  // Frames arrive on the stream's decoding thread.
  virtual void setRemoteVideoSink(RemoteStreamKey stream_key,
                                  IVideoSink* video_sink,
                                  IVideoSink::PixelFormat required_format) = 0;
  // 16-bit PCM into the screen stream's external audio source. `reserved` is
  // passed along unread.
  virtual void forwardToScreenStream(const void* data,
                                     int samples_per_channel,
                                     int reserved,
                                     int channels,
                                     int sample_rate) = 0;
  // Selects the front or back camera. Always 0.
  virtual int switchCamera(CameraID camera_id) = 0;
  // Pushes one frame of buildVideoFrame into the external screen source;
  // false when the screen source is not external or the frame is refused.
  // The engine owns the frame from the call on and releases it on every path,
  // also when it refuses it; the caller must not use or release it again.
  virtual bool pushScreenCaptureFrame(IVideoFrame* frame) = 0;
  // Changes the captured region of the running screen capture.
  virtual void updateScreenCaptureRegion(const Rectangle& region_rect) = 0;
  // Starts capturing the screen or window of `source_info` with
  // `capture_params`. 0 once started on the worker queue; -1 when screen
  // sharing is disabled by the service's configuration.
  virtual int startScreenVideoCapture(
      const ScreenCaptureSourceInfo& source_info,
      const ScreenCaptureParameters& capture_params) = 0;
  // Stops the screen capture.
  virtual void stopScreenVideoCapture() = 0;
  // Changes the highlight border of the running screen capture.
  virtual void updateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config) = 0;
  // Captures the mouse cursor or not in the running screen capture.
  virtual void updateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor) = 0;
  // Changes the windows left out of the running screen capture.
  virtual void updateScreenCaptureFilterConfig(
      const ScreenFilterConfig& filter_config) = 0;
  // A new list of the screens and windows that can be shared (the caller
  // releases it); null without a video engine.
  virtual IScreenCaptureSourceList* getScreenCaptureSourceList() = 0;
  // A thumbnail of the source, at most `max_width` by `max_height`, which the
  // caller releases; null when none can be made (no display, unknown source).
  virtual IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                                    void* source_id,
                                    int max_width,
                                    int max_height) = 0;
  // The icon of the window's application, at most `max_width` by `max_height`,
  // which the caller releases; null when there is none.
  virtual IVideoFrame* getWindowAppIcon(void* source_id,
                                        int max_width,
                                        int max_height) = 0;
  // Internal (camera or screen capture) or external (pushExternalVideoFrame)
  // video source of the `index` stream.
  virtual void setVideoSourceType(StreamIndex index, VideoSourceType type) = 0;
  // Pushes one frame (made by buildVideoFrame) into the external main video
  // source; false when the source is not external or the frame is refused.
  // The engine owns the frame from the call on and releases it on every path,
  // also when it refuses it; the caller must not use or release it again.
  virtual bool pushExternalVideoFrame(IVideoFrame* frame) = 0;
  // Reserved; does nothing.
  virtual void reservedOperation() = 0;
  // The playback route, speakerphone (3) or earpiece (2): 0, or -1 for another
  // value.
  virtual int setAudioPlaybackDevice(AudioPlaybackDevice device) = 0;
  // The audio route; always 0.
  virtual int setAudioRoute(AudioRoute route) = 0;
  // The route used when no headset is plugged in: 0, or -1 for a route other
  // than speakerphone or earpiece.
  virtual int setDefaultAudioRoute(AudioRoute route) = 0;
  // The current audio route, or -1 (as the enumeration) without an audio
  // engine.
  virtual AudioRoute getAudioRoute() = 0;
  // A new room for `room_id` (1 to 128 of A-Z a-z 0-9 @ . _ -), freed by
  // its destroy(). Null for an invalid id (onCreateRoomStateChanged -1007)
  // and for an id a room of this engine or its echo test still holds
  // (onCreateRoomStateChanged -1013): no second object is made for one id.
  // The callback arrives on the engine's callback thread.
  virtual IRTCRoom* createRTCRoom(const char* room_id) = 0;
  // Whether the sent video falls back to smaller layers on a poor uplink.
  // Always 0.
  virtual int setPublishFallbackOption(PublishFallbackOption option) = 0;
  // Whether subscribed video falls back to smaller layers or audio only on a
  // poor downlink. Always 0.
  virtual int setSubscribeFallbackOption(SubscribeFallbackOption option) = 0;
  // The priority of `user_id`'s streams in `room_id` when the downlink is
  // short. Always 0.
  virtual int setRemoteUserPriority(const char* room_id,
                                    const char* user_id,
                                    RemoteUserPriority priority) = 0;
  // A business id (1 to 128 of A-Z a-z 0-9 - . @ _) sent with the next joins:
  // 0, or -6002 for a null, empty, longer id or another character.
  virtual int setBusinessId(const char* business_id) = 0;
  // Whether captured video follows the application's or the gravity's
  // orientation: the video engine's result, -1 without one.
  virtual int setVideoRotationMode(VideoRotationMode rotation_mode) = 0;
  // Mirrors the local video in the preview, in the sent video, both or none.
  virtual void setLocalVideoMirrorType(MirrorType mirror_type) = 0;
  // The video effect interface; null on this platform (logged as not
  // available).
  virtual IVideoEffect* getVideoEffectInterface() = 0;
  // Turns the beauty effect on or off: the video engine's result, -1 without
  // one.
  virtual int enableEffectBeauty(bool enable) = 0;
  // The strength 0..1 of one beauty effect: the video engine's result, -1
  // without one.
  virtual int setBeautyIntensity(EffectBeautyMode beauty_mode,
                                 float intensity) = 0;
  // Fixes the orientation of the sent video (portrait, landscape) or lets it
  // follow the capture.
  virtual void setVideoOrientation(VideoOrientation orientation) = 0;
  // The camera control interface; null on this platform (logged as not
  // available).
  virtual ICameraControl* getCameraControl() = 0;
  // Encrypts the media with the built-in cipher `aes_type` (0 none, 1 to 4) and
  // `key` of `key_size` octets (16, or 32 for types 2 and 4; a shorter key is
  // used as given and logged). A null key, a size of 0 or less, or an unknown
  // type changes nothing (logged).
  virtual void setEncryptInfo(EncryptType aes_type,
                              const char* key,
                              int key_size) = 0;
  // Encrypts the media with the application's handler instead (null removes
  // it); its calls come on the media threads.
  virtual void setCustomizeEncryptHandler(IEncryptHandler* handler) = 0;
  // Starts handing the audio of `method` (record, playback, mixed, remote user,
  // screen) to the audio frame observer, converted to `format`.
  virtual void enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                        AudioFormat format) = 0;
  // Stops the audio of `method` reaching the audio frame observer.
  virtual void disableAudioFrameCallback(AudioFrameCallbackMethod method) = 0;
  // Installs the audio frame observer (null removes it); false without a frame
  // registry or when called from inside one of its calls. Returns after the
  // previous observer's last call.
  virtual bool registerAudioFrameObserver(IAudioFrameObserver* observer) = 0;
  // Installs (null removes) the processor of the local audio in `audio_format`;
  // 0 once posted to the audio engine, -1 when the engine is shutting down.
  virtual int registerLocalAudioProcessor(IAudioProcessor* processor,
                                          AudioFormat audio_format) = 0;
  // Installs (null removes) the processor of the audio points that
  // enableAudioProcessor turns on.
  virtual void registerAudioProcessor(IAudioFrameProcessor* processor) = 0;
  // Hands the audio of `method` in `format` to the processor of
  // registerAudioProcessor; 0 once posted, -1 when the engine is shutting down.
  virtual int enableAudioProcessor(AudioProcessorMethod method,
                                   AudioFormat format) = 0;
  // Stops the audio of `method` reaching the processor; 0 once posted, -1 when
  // the engine is shutting down.
  virtual int disableAudioProcessor(AudioProcessorMethod method) = 0;
  // Installs the video frame observer (null removes it); see
  // IVideoFrameObserver for what reaches it.
  virtual void registerVideoFrameObserver(IVideoFrameObserver* observer) = 0;
  // Installs (null removes) the processor of the captured video in the format
  // of `config`. Mind the sense: false when the video engine accepted it, true
  // when it was refused or there is no video engine.
  virtual bool registerLocalVideoProcessor(IVideoProcessor* processor,
                                           VideoPreprocessorConfig config) = 0;
  // Sends `length` (1 to 4096) octets as SEI with the next video frames of the
  // stream, `repeat_count` (0 or more) extra times: the video engine's result;
  // -1 for a null message, a length or count outside, or without a video
  // engine. Receivers get onSEIMessageReceived.
  virtual int sendSEIMessage(StreamIndex stream_index,
                             const uint8_t* message,
                             int length,
                             int repeat_count) = 0;
  // The engine's video device manager (the engine owns it); null without a
  // video engine.
  virtual IVideoDeviceManager* getVideoDeviceManager() = 0;
  // The engine's audio device manager (the engine owns it); null without an
  // audio engine.
  virtual IAudioDeviceManager* getAudioDeviceManager() = 0;
  // Installs (null removes) the observer of each remote stream's decoded audio.
  virtual void registerRemoteAudioFrameObserver(
      IRemoteAudioFrameObserver* observer) = 0;
  // Records the local `type` stream into the folder `config.dir_path`: 0 when
  // started (onRecordingStateUpdate follows on the callback thread); -1 for a
  // null or empty folder, a file type other than 0 or 1, a stream other than
  // main or screen, a recording type outside 0..2, a screen recording that is
  // not video only, or file type 0 with a type other than 0.
  virtual int startFileRecording(StreamIndex type,
                                 RecordingConfig config,
                                 RecordingType recording_type) = 0;
  // Stops the recording of the `type` stream; onRecordingStateUpdate reports
  // the end.
  virtual void stopFileRecording(StreamIndex type) = 0;
  // Tunes the audio processing for an external sound card: 0 once posted, -1
  // when the engine is shutting down.
  virtual int enableExternalSoundCard(bool enable) = 0;
  // Applies a JSON object of runtime parameters. Only the first known key
  // present is applied: "rtc.audio_preprocess_subthread" (bool) moves the audio
  // preprocessing to a thread of its own; the other known keys
  // ("rtc.common_extra_info", "rtc.fg_config", "rtc.signaling_timeout",
  // "rtc.shared_source_uid", "rtc.shared_stream_id", "rtc.user_worker_type",
  // "rtc.audio_scene_id", "rtc.cellular_enhancement",
  // "engine_whitelist_config") are logged as not available. Text that is not a
  // JSON object does nothing.
  virtual void setRuntimeParameters(const char* json_string) = 0;
  // Starts speech recognition of the local capture: the recognition engine is
  // not available on this platform (logged once, -1). With one: -1 for a null
  // handler, and a missing setting (-3 to -7) is reported to handler->onError
  // on the calling thread and returned.
  virtual int startASR(const RTCASRConfig& asr_config,
                       IRTCASREngineEventHandler* handler) = 0;
  // Stops speech recognition: not available on this platform (logged once, -1);
  // 0 with a recognition engine.
  virtual int stopASR() = 0;
  // Sends a problem report of `count` options and `problem_desc`: -1 without a
  // feedback client, -3 for no option and an empty text; otherwise the feedback
  // client is not available on this platform (logged once, -1).
  virtual int feedback(ProblemFeedbackOption* type,
                       int count,
                       const char* problem_desc) = 0;
  // The engine's audio mixing manager (the engine owns it); null without an
  // audio engine.
  virtual IAudioMixingManager* getAudioMixingManager() = 0;
  // Logs in as `uid` with `token` for messages outside rooms: a request id, or
  // -1 without a messaging component; onLoginResult tells the outcome on the
  // callback thread.
  virtual int64_t login(const char* token, const char* uid) = 0;
  // Logs out; onLogout follows.
  virtual void logout() = 0;
  // Hands a new token to a login that waits for one (onLoginResult -1000).
  virtual void updateLoginToken(const char* token) = 0;
  // The signature and address of the application server for sendServerMessage;
  // onServerParamsSetResult tells the outcome.
  virtual void setServerParams(const char* signature, const char* url) = 0;
  // Asks whether `peer_user_id` is logged in; onGetPeerOnlineStatus answers.
  virtual void getPeerOnlineStatus(const char* peer_user_id) = 0;
  // Sends a text to logged-in user `uid`: the message id (the outcome arrives
  // as onUserMessageSendResultOutsideRoom: 0, 103 too long, 104 no user, 105
  // not logged in).
  virtual int64_t sendUserMessageOutsideRoom(const char* uid,
                                             const char* message,
                                             MessageConfig config) = 0;
  // The same for `length` octets: the message id, or -1 for a null message or a
  // negative length.
  virtual int64_t sendUserBinaryMessageOutsideRoom(const char* uid,
                                                   int length,
                                                   const uint8_t* message,
                                                   MessageConfig config) = 0;
  // Sends a text to the application server: the message id;
  // onServerMessageSendResult tells the outcome (103 too long, 105 not logged
  // in, 106 no server parameters).
  virtual int64_t sendServerMessage(const char* message) = 0;
  // The same for `length` octets: the message id, or -1 for a null message or a
  // negative length.
  virtual int64_t sendServerBinaryMessage(int length,
                                          const uint8_t* message) = 0;
  // Probes the up- and/or downlink at the expected bitrates (kbit/s): the
  // probe's start result; results follow as onNetworkDetectionResult on the
  // callback thread.
  virtual NetworkDetectionStartReturn startNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) = 0;
  // Stops the probe; onNetworkDetectionStopped follows.
  virtual void stopNetworkDetection() = 0;
  // Internal (system audio capture) or external (pushScreenAudioFrame) source
  // of the screen audio.
  virtual void setScreenAudioSourceType(AudioSourceType source_type) = 0;
  // Mixes the screen audio into the main stream or sends it with the screen
  // stream.
  virtual void setScreenAudioStreamIndex(StreamIndex index) = 0;
  // Starts capturing the system's audio for the screen stream.
  virtual void startScreenAudioCapture() = 0;
  // The same from the device `device_id` (512 octets, NUL-terminated).
  virtual void startScreenAudioCapture(const char device_id[512]) = 0;
  // Stops the screen audio capture.
  virtual void stopScreenAudioCapture() = 0;
  // Pushes one 10 ms PCM frame into the external screen audio source: the audio
  // engine's result, -1 without one.
  virtual int pushScreenAudioFrame(IAudioFrame* frame) = 0;
  // Hands the app group id of a screen capture extension to the media manager
  // on the worker queue, which only logs it on this platform.
  virtual void setExtensionConfig(const char* group_id) = 0;
  // Hands `size` octets to the screen capture extension through the media
  // manager; a null message or a size of 0 is ignored.
  virtual void sendScreenCaptureExtensionMessage(const char* message,
                                                 size_t size) = 0;
  // Starts capturing the `type` media through the screen capture extension
  // `bundle_id`, on the worker queue.
  virtual void startScreenCapture(ScreenMediaType type,
                                  const char* bundle_id) = 0;
  // The same with a platform capture context instead of a bundle id.
  virtual void startScreenCapture(ScreenMediaType type, void* context) = 0;
  // Starts mixing the room's streams on the service as task `task_id` with
  // `param`; `observer` gets onStreamMixingEvent on the callback thread. 0 once
  // handed to the room layer, -1 without a room manager.
  virtual int startLiveTranscoding(const char* task_id,
                                   ITranscoderParam* param,
                                   ITranscoderObserver* observer) = 0;
  // Stops the transcoding task: 0 once handed on, -1 without a room manager.
  virtual int stopLiveTranscoding(const char* task_id) = 0;
  // Changes the task's parameter: 0 once handed on, -1 without a room manager.
  virtual int updateLiveTranscoding(const char* task_id,
                                    ITranscoderParam* param) = 0;
  // Pushes one stream to a CDN as task `task_id`; `observer` gets
  // onStreamPushEvent.
  virtual void startPushSingleStreamToCDN(
      const char* task_id,
      const PushSingleStreamParam& param,
      IPushSingleStreamToCDNObserver* observer) = 0;
  // Stops the push task `task_id`.
  virtual void stopPushStreamToCDN(const char* task_id) = 0;
  // Publishes the mixed public stream `public_stream_id` with `param`: the
  // room's result, -1 without a room.
  virtual int startPushPublicStream(const char* public_stream_id,
                                    IPublicStreamParam* param) = 0;
  // Stops publishing the public stream: the room's result, -1 without a room.
  virtual int stopPushPublicStream(const char* public_stream_id) = 0;
  // Changes the public stream's parameter: the room's result, -1 without a
  // room.
  virtual int updatePublicStreamParam(const char* public_stream_id,
                                      IPublicStreamParam* param) = 0;
  // Changes which media (video, audio, both) the running extension screen
  // capture takes.
  virtual void updateScreenCapture(ScreenMediaType type) = 0;
  // Starts (interval above 0) or stops the volume reports
  // onLocalAudioPropertiesReport and onRemoteAudioPropertiesReport.
  virtual void enableAudioPropertiesReport(
      const AudioPropertiesConfig& config) = 0;
  // The playback volume of `user_id` in `room_id`, handed to the room.
  virtual void setRemoteAudioPlaybackVolume(const char* room_id,
                                            const char* user_id,
                                            int volume) = 0;
  // Levels vocals against instruments in mixed music.
  virtual void enableVocalInstrumentBalance(bool enable) = 0;
  // Lowers other playback while remote users speak.
  virtual void enablePlaybackDucking(bool enable) = 0;
  // Installs (null removes) the local encoded video observer; false without a
  // frame registry. See ILocalEncodedVideoFrameObserver.
  virtual bool registerLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer) = 0;
  // Installs (null removes) the remote encoded video observer; false without a
  // frame registry.
  virtual bool registerRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer) = 0;
  // Installs (null removes) the handler of the external encoder's events; false
  // without a frame registry or a video engine.
  virtual bool setExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler) = 0;
  // Pushes one encoded frame of layer `video_index` of the `index` stream (the
  // source must be external encoded): the video engine's result; false for a
  // null frame or without a video engine.
  virtual bool pushExternalEncodedVideoFrame(
      StreamIndex index,
      int video_index,
      IEncodedVideoFrame* video_stream) = 0;
  // Whether the remote stream `key` is decoded by the engine or handed out
  // encoded.
  virtual void setVideoDecoderConfig(RemoteStreamKey key,
                                     VideoDecoderConfig config) = 0;
  // Asks the publisher of `stream_info` for a key frame. Always 0.
  virtual int requestRemoteVideoKeyFrame(
      const RemoteStreamKey& stream_info) = 0;
  // Sends `length` octets of sync information with the audio,
  // `info.repeat_count` extra times: the audio engine's result, -1 without one.
  // Receivers get onStreamSyncInfoReceived.
  virtual int sendStreamSyncInfo(const uint8_t* data,
                                 int32_t length,
                                 const StreamSycnInfoConfig& info) = 0;
  // Shifts the local voice by `pitch` semitones (the audio track checks the
  // range).
  virtual void setLocalVoicePitch(int pitch) = 0;
  // Mutes or unmutes all playback.
  virtual void muteAudioPlayback(MuteState mute_state) = 0;
  // Plays the public stream `public_stream_id`: 0 once asked, -1 for a null or
  // empty id; onPlayPublicStreamResult tells the outcome.
  virtual int startPlayPublicStream(const char* public_stream_id) = 0;
  // Stops playing it: 0, or -1 for a null or empty id.
  virtual int stopPlayPublicStream(const char* public_stream_id) = 0;
  // Renders the played public stream into `canvas`: 0, or -1 for a null or
  // empty id.
  virtual int setPublicStreamVideoCanvas(const char* public_stream_id,
                                         const VideoCanvas& canvas) = 0;
  // Hands the played public stream's frames to `video_sink` in `format` (null
  // removes it).
  virtual void setPublicStreamVideoSink(const char* public_stream_id,
                                        IVideoSink* video_sink,
                                        IVideoSink::PixelFormat format) = 0;
  // A watermark image over the sent video; not available on this platform
  // (logged, -1).
  virtual int setVideoWatermark(StreamIndex stream_index,
                                const char* image_path,
                                RTCWatermarkConfig config) = 0;
  // Removes the watermark; not available on this platform (logged, -1).
  virtual int clearVideoWatermark(StreamIndex stream_index) = 0;
  // Connects through the given cloud proxies (a count of 0 or less or a null
  // list does nothing); onCloudProxyConnected tells when one is reached.
  virtual void startCloudProxy(
      const CloudProxyConfiguration& cloud_proxies_info) = 0;
  // Connects without the cloud proxies again.
  virtual void stopCloudProxy() = 0;
  // Starts the echo test of `config` (its own room and user) for `delay_time`:
  // 0 when started, or when the last test stopped too shortly before (then
  // onEchoTestResult reports the short interval); -1 while a test runs, -2
  // while in a room, -3 with neither audio nor video enabled, -4 for an invalid
  // room id or an empty user id, -5 when the test room cannot be made.
  // onEchoTestResult reports the test on the callback thread.
  virtual int startEchoTest(const EchoTestConfig& config,
                            unsigned int delay_time) = 0;
  // Stops the echo test: 0, or -1 when none runs.
  virtual int stopEchoTest() = 0;

  virtual ~IDAREvuro() {}
};

}  // namespace vexortc

// The process's DAREvuro engine: built by the first call, returned again by
// later calls (whose app id, handler and parameters are then ignored). Null
// for a null app id or handler, an app id longer than 128 characters,
// parameters longer than 262144 octets or with a host list of more than 64
// hosts or a host longer than 261 characters (one log line names the
// bound), or when the engine cannot be built.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IDAREvuro* createDAREvuro(
    const char* app_id,
    vexortc::IDAREvuroEventHandler* handler,
    const char* parameters);
// Tears the engine down; nothing when there is none. The engine pointer must
// not be used afterwards.
VEXO_RTC_EXTERN_C VEXO_RTC_API void destroyDAREvuro();

#endif  // VEXORTC_VEXO_RTC_DAREVURO_H_
