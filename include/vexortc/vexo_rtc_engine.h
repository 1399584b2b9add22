// The single-object engine interface. An application creates one engine with
// createRtcEngine, calls its operations from any thread and frees it with
// destroyRtcEngine (or destroy()). Events reach the IRtcEngineEventHandler
// given at creation on the engine's callback thread.
#ifndef VEXORTC_VEXO_RTC_ENGINE_H_
#define VEXORTC_VEXO_RTC_ENGINE_H_

#include <stddef.h>
#include <stdint.h>

#include "vexortc/vexo_rtc_defines.h"
#include "vexortc/vexo_rtc_engine_event_handler.h"
#include "vexortc/vexo_rtc_event_handler.h"
#include "vexortc/vexo_rtc_export.h"
#include "vexortc/vexo_rtc_media_defines.h"
#include "vexortc/vexo_rtc_version.h"

namespace vexortc {

// The single-object engine: audio, video, devices, messages and the default
// room in one interface. Unless a group below says otherwise, int operations
// return 0 on success and a negative error code (getErrorDescription gives
// its text) on failure, bool operations false, getters null, and void
// operations log what they refuse. Operations keep their order: bindings
// call them through this table.
class IRtcEngine {
 public:
  virtual ~IRtcEngine() {}

  // Rooms: join the default room. 0 when the join was started (the result
  // arrives as onRoomStateChanged on the engine's callback thread); -1 for
  // a room id or user id that is not 1 to 128 of A-Z a-z 0-9 - . @ _ (both
  // overloads check alike); -2 while joined, during an echo test, or for
  // another room than the one joined.
  virtual int joinRoom(const char* token,
                       const char* room_id,
                       const UserInfo& user_info,
                       RoomProfileType profile) = 0;
  virtual int joinRoom(const char* token,
                       const char* room_id,
                       const UserInfo& user_info,
                       const RoomConfig& config) = 0;

  // Audio capture, playback and voice: void operations report a refused
  // value only in the engine log; int operations return 0 or a negative
  // error code; the external-device push and pull return false when the
  // external device is not enabled or the data is refused.
  virtual void setRecordingVolume(int volume) = 0;
  virtual void setCaptureVolume(StreamIndex index, int volume) = 0;
  virtual void setPlaybackVolume(int volume) = 0;
  virtual void setEarMonitorMode(EarMonitorMode mode) = 0;
  virtual void setEarMonitorVolume(int volume) = 0;
  virtual int startMixScreenAudioToMainStream() = 0;
  virtual int stopMixScreenAudioToMainStream() = 0;
  virtual int setScreenAudioVolumeBeforeMixing(int volume) = 0;
  virtual void startAudioCapture() = 0;
  virtual void stopAudioCapture() = 0;
  virtual void setAudioScenario(AudioScenarioType scenario) = 0;
  virtual void setVoiceChangerType(VoiceChangerType voice_changer) = 0;
  virtual void setVoiceReverbType(VoiceReverbType voice_reverb) = 0;
  virtual void setAudioProfile(AudioProfileType audio_profile) = 0;
  virtual void muteLocalAudio(MuteState mute_state) = 0;
  virtual void enableExternalAudioDevice(
      const AudioFormat& recording_format,
      const AudioFormat& playback_format) = 0;
  virtual void disableExternalAudioDevice() = 0;
  virtual bool pushExternalAudioDeviceRecordData(const int16_t* data,
                                                 int samples_per_channel) = 0;
  virtual bool pullExternalAudioDevicePlaybackData(int16_t* data,
                                                   int samples_per_channel) = 0;
  virtual int setAudioSourceType(AudioSourceType type) = 0;
  virtual int setAudioRenderType(AudioRenderType type) = 0;
  virtual int pushExternalAudioFrame(IAudioFrame* audio_frame) = 0;
  virtual int pullExternalAudioFrame(IAudioFrame* audio_frame) = 0;

  // Audio mixing and sound effects of files and pushed PCM. Getters return
  // the value asked for, or a negative error code when nothing is mixing.
  virtual void startAudioMixing(const char* file_path,
                                bool loopback,
                                bool replace,
                                int cycle) = 0;
  virtual void stopAudioMixing() = 0;
  virtual void pauseAudioMixing() = 0;
  virtual void resumeAudioMixing() = 0;
  virtual void adjustAudioMixingVolume(int volume) = 0;
  virtual void adjustAudioMixingPlayoutVolume(int volume) = 0;
  virtual void adjustAudioMixingPublishVolume(int volume) = 0;
  virtual int getAudioMixingDuration() = 0;
  virtual int getAudioMixingCurrentPosition() = 0;
  virtual void setAudioMixingPosition(int position) = 0;
  virtual int getEffectVolume(int sound_id) = 0;
  virtual void setVolumeOfEffect(int sound_id, int volume) = 0;
  virtual void playEffect(int sound_id,
                          const char* file_path,
                          bool loopback,
                          int cycle,
                          int volume) = 0;
  virtual void preloadEffect(int sound_id, const char* file_path) = 0;
  virtual void unloadEffect(int sound_id) = 0;
  virtual void stopEffect(int sound_id) = 0;
  virtual void pauseEffect(int sound_id) = 0;
  virtual void resumeEffect(int sound_id) = 0;
  virtual void setEffectsVolume(int volume) = 0;
  virtual void stopAllEffects() = 0;
  virtual void pauseAllEffects() = 0;
  virtual void resumeAllEffects() = 0;
  virtual void unloadAllEffects() = 0;
  virtual void setAudioPlayoutMixStream(bool enable,
                                        int sample_rate,
                                        int channel_num) = 0;
  virtual int getAudioMixingStreamCachedFrameNum() = 0;
  virtual void pushAudioMixingStreamData(void* data, int frame_num) = 0;

  // Video capture, encoder settings, canvases and sinks: 0 or a negative
  // error code; void operations log what they refuse.
  virtual void startVideoCapture() = 0;
  virtual void stopVideoCapture() = 0;
  virtual int setVideoCaptureConfig(
      const VideoCaptureConfig& video_capture_config) = 0;
  virtual int enableSimulcastMode(bool enabled) = 0;
  virtual int setMaxVideoEncoderConfig(
      const VideoEncoderConfig& max_solution) = 0;
  virtual int setVideoEncoderConfig(
      const VideoEncoderConfig& encoder_config) = 0;
  virtual int setScreenVideoEncoderConfig(
      const ScreenVideoEncoderConfig& screen_solution) = 0;
  virtual int setVideoEncoderConfig(StreamIndex index,
                                    const VideoSolution* solutions,
                                    int solution_num) = 0;
  virtual int setVideoEncoderConfig(const VideoEncoderConfig* channel_solutions,
                                    int solution_num) = 0;
  virtual int setLocalVideoCanvas(StreamIndex index,
                                  const VideoCanvas& canvas) = 0;
  virtual void updateLocalVideoCanvas(StreamIndex index,
                                      RenderMode render_mode,
                                      uint32_t background_color) = 0;
  virtual void setRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                          const VideoCanvas& canvas) = 0;
  virtual void updateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                             RenderMode render_mode,
                                             uint32_t background_color) = 0;
  virtual void setLocalVideoSink(StreamIndex index,
                                 IVideoSink* video_sink,
                                 IVideoSink::PixelFormat required_format) = 0;
  virtual void setRemoteVideoSink(RemoteStreamKey stream_key,
                                  IVideoSink* video_sink,
                                  IVideoSink::PixelFormat required_format) = 0;
  virtual void muteLocalVideo(MuteState mute_state) = 0;
  virtual int passAudioManagerRequest(int request,
                                      int arg1,
                                      int arg2,
                                      void* arg3,
                                      void* arg4) = 0;
  virtual int switchCamera(CameraID camera_id) = 0;

  // Screen and window capture. Lists and thumbnails are owned by the
  // caller, who frees them with release(); null when none is available.
  virtual bool pushScreenCaptureFrame(IVideoFrame* frame) = 0;
  virtual int startScreenCaptureById(
      const char* source_id,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) = 0;
  virtual int startScreenCaptureOfDefaultSource(
      int unused,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) = 0;
  virtual int setScreenCapture(
      const char* source_id,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) = 0;
  virtual int startScreenCaptureOfGroup(
      int unused,
      const char* group_id,
      const ScreenCaptureParameters& capture_params) = 0;
  virtual void updateScreenCaptureRegion(const Rectangle& region_rect) = 0;
  virtual int updateScreenCaptureParameters(
      const ScreenCaptureParameters& capture_params) = 0;
  virtual int startScreenVideoCapture(
      const ScreenCaptureSourceInfo& source_info,
      const ScreenCaptureParameters& capture_params) = 0;
  virtual int startScreenVideoCapture(void* context) = 0;
  virtual void stopScreenVideoCapture() = 0;
  virtual void updateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config) = 0;
  virtual void updateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor) = 0;
  virtual void updateScreenCaptureFilterConfig(
      const ScreenFilterConfig& filter_config) = 0;
  virtual IScreenCaptureSourceList* getScreenCaptureSourceList() = 0;
  virtual IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                                    void* source_id,
                                    int max_width,
                                    int max_height) = 0;
  virtual IVideoFrame* getWindowAppIcon(void* source_id,
                                        int max_width,
                                        int max_height) = 0;
  virtual void setVideoInputType(VideoInputType type) = 0;
  virtual void setVideoSourceType(VideoSourceType type) = 0;
  virtual void setVideoSourceType(StreamIndex index, VideoSourceType type) = 0;
  virtual bool pushExternalVideoFrame(IVideoFrame* frame) = 0;
  virtual void emptyOperation() = 0;

  // Audio devices and routes: 0 or a negative error code.
  virtual int setAudioPlaybackDevice(AudioPlaybackDevice device) = 0;
  virtual int setAudioRoute(AudioRoute route) = 0;
  virtual int setDefaultAudioRoute(AudioRoute route) = 0;
  virtual AudioRoute getAudioRoute() = 0;

  // Fallback, priority and business settings: 0 or a negative error code.
  virtual int setPublishFallbackOption(PublishFallbackOption option) = 0;
  virtual int setSubscribeFallbackOption(SubscribeFallbackOption option) = 0;
  virtual int setRemoteUserPriority(const char* user_id,
                                    RemoteUserPriority priority) = 0;
  virtual int setBusinessId(const char* business_id) = 0;

  // Video effects, mirroring and rotation. The effect and camera interfaces
  // are owned by the engine; null when not available.
  virtual int replaceBackground(BackgroundMode mode,
                                DivideModel divide_model) = 0;
  virtual int disableBackground() = 0;
  virtual void setLocalVideoMirrorMode(MirrorMode mirror_mode) = 0;
  virtual int setVideoRotationMode(VideoRotationMode rotation_mode) = 0;
  virtual void setLocalVideoMirrorType(MirrorType mirror_type) = 0;
  virtual int enableEffectBeauty(bool enable) = 0;
  virtual int setBeautyIntensity(EffectBeautyMode beauty_mode,
                                 float intensity) = 0;
  virtual IVideoEffect* getVideoEffectInterface() = 0;
  virtual ICameraControl* getCameraControl() = 0;

  // Media encryption and orientation: void; a refused setting is logged.
  virtual void setEncryptInfo(EncryptType aes_type,
                              const char* key,
                              int key_size) = 0;
  virtual void setCustomizeEncryptHandler(IEncryptHandler* handler) = 0;
  virtual void setVideoOrientation(VideoOrientation orientation) = 0;

  // Frame observers and processors. Observers stay owned by the
  // application and must outlive their registration; registering null
  // removes one. 0 or a negative error code.
  virtual void enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                        AudioFormat format) = 0;
  virtual void disableAudioFrameCallback(AudioFrameCallbackMethod method) = 0;
  virtual bool registerAudioFrameObserver(IAudioFrameObserver* observer) = 0;
  virtual int registerLocalAudioProcessor(IAudioProcessor* processor,
                                          AudioFormat audio_format) = 0;
  virtual void registerAudioProcessor(IAudioFrameProcessor* processor) = 0;
  virtual int enableAudioProcessor(AudioProcessorMethod method,
                                   AudioFormat format) = 0;
  virtual int disableAudioProcessor(AudioProcessorMethod method) = 0;
  virtual void registerVideoFrameObserver(IVideoFrameObserver* observer) = 0;
  virtual bool registerLocalVideoProcessor(IVideoProcessor* processor,
                                           VideoPreprocessorConfig config) = 0;
  virtual void registerMetadataObserver(IMetadataObserver* observer) = 0;
  virtual int sendSEIMessage(StreamIndex stream_index,
                             const uint8_t* message,
                             int length,
                             int repeat_count) = 0;
  virtual void enableAutoPublish(bool enable) = 0;

  // Manager interfaces, owned by the engine; null when not available.
  virtual IVideoDeviceManager* getVideoDeviceManager() = 0;
  virtual IAudioDeviceManager* getAudioDeviceManager() = 0;
  virtual void* nullManagerGetter1() = 0;
  virtual void* nullManagerGetter2() = 0;
  virtual void registerRemoteAudioFrameObserver(
      IRemoteAudioFrameObserver* observer) = 0;

  // Local recording, sound card, runtime parameters, speech recognition
  // and feedback: 0 or a negative error code.
  virtual int startFileRecording(StreamIndex type,
                                 RecordingConfig config,
                                 RecordingType recording_type) = 0;
  virtual void stopFileRecording(StreamIndex type) = 0;
  virtual int enableExternalSoundCard(bool enable) = 0;
  virtual void setRuntimeParameters(const char* json_string) = 0;
  virtual int startASR(const RTCASRConfig& asr_config,
                       IRTCASREngineEventHandler* handler) = 0;
  virtual int stopASR() = 0;
  virtual int feedback(ProblemFeedbackOption* type,
                       int count,
                       const char* problem_desc) = 0;
  virtual IAudioMixingManager* getAudioMixingManager() = 0;

  // Messages outside rooms. Message operations return the message id
  // (positive) or a negative error code; the result of a sent message
  // arrives as an event.
  virtual int64_t login(const char* token, const char* uid) = 0;
  virtual void logout() = 0;
  virtual void updateLoginToken(const char* token) = 0;
  virtual void setServerParams(const char* signature, const char* url) = 0;
  virtual void getPeerOnlineStatus(const char* peer_user_id) = 0;
  virtual int64_t sendUserMessageOutsideRoom(const char* uid,
                                             const char* message,
                                             MessageConfig config) = 0;
  virtual int64_t sendUserBinaryMessageOutsideRoom(const char* uid,
                                                   int length,
                                                   const uint8_t* message,
                                                   MessageConfig config) = 0;
  virtual int64_t sendServerMessage(const char* message) = 0;
  virtual int64_t sendServerBinaryMessage(int length,
                                          const uint8_t* message) = 0;

  // Network quality detection: 0 or a negative error code.
  virtual NetworkDetectionStartReturn startNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) = 0;
  virtual void stopNetworkDetection() = 0;

  // Screen audio and the screen-capture service: 0 or a negative
  // error code.
  virtual void setScreenAudioSourceType(AudioSourceType source_type) = 0;
  virtual void setScreenAudioStreamIndex(StreamIndex index) = 0;
  virtual void startScreenAudioCapture() = 0;
  virtual void startScreenAudioCapture(const char device_id[512]) = 0;
  virtual void stopScreenAudioCapture() = 0;
  virtual int pushScreenAudioFrame(IAudioFrame* frame) = 0;
  virtual void stopScreenCapture() = 0;
  virtual void setExtensionConfig(const char* group_id) = 0;
  virtual void sendScreenCaptureExtensionMessage(const char* message,
                                                 size_t size) = 0;
  virtual void startScreenCapture(ScreenMediaType type,
                                  const char* bundle_id) = 0;
  virtual void startScreenCapture(ScreenMediaType type, void* context) = 0;
  virtual void updateScreenCapture(ScreenMediaType type) = 0;

  // Audio reports, encoded frames, decoder settings and stream sync:
  // 0 or a negative error code.
  virtual void enableAudioPropertiesReport(
      const AudioPropertiesConfig& config) = 0;
  virtual void enableVocalInstrumentBalance(bool enable) = 0;
  virtual void enablePlaybackDucking(bool enable) = 0;
  virtual bool registerLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer) = 0;
  virtual bool registerRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer) = 0;
  virtual bool setExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler) = 0;
  virtual bool pushExternalEncodedVideoFrame(
      StreamIndex index,
      int video_index,
      IEncodedVideoFrame* video_stream) = 0;
  virtual void setVideoDecoderConfig(RemoteStreamKey key,
                                     VideoDecoderConfig config) = 0;
  virtual int requestRemoteVideoKeyFrame(
      const RemoteStreamKey& stream_info) = 0;
  virtual int sendStreamSyncInfo(const uint8_t* data,
                                 int32_t length,
                                 const StreamSycnInfoConfig& info) = 0;

  // Voice pitch, playback mute, public streams and watermarks: 0 or a
  // negative error code.
  virtual void setLocalVoicePitch(int pitch) = 0;
  virtual void muteAudioPlayback(MuteState mute_state) = 0;
  virtual int startPlayPublicStream(const char* public_stream_id) = 0;
  virtual int stopPlayPublicStream(const char* public_stream_id) = 0;
  virtual int setPublicStreamVideoCanvas(const char* public_stream_id,
                                         const VideoCanvas& canvas) = 0;
  virtual void setPublicStreamVideoSink(const char* public_stream_id,
                                        IVideoSink* video_sink,
                                        IVideoSink::PixelFormat format) = 0;
  virtual int setVideoWatermark(StreamIndex stream_index,
                                const char* image_path,
                                RTCWatermarkConfig config) = 0;
  virtual int clearVideoWatermark(StreamIndex stream_index) = 0;

  // Frees the engine; the pointer is invalid afterwards.
  virtual void destroy() = 0;

  // Operations of the default room: publishing, subscribing, messages,
  // volumes, transcoding, forwarding and public streams. Settings made
  // before the join are kept and applied to the next default room. int
  // operations return 0 or a negative error code; message operations return
  // the message id or a negative error code.
  virtual void setUserRole(UserRoleType role) = 0;
  virtual void setUserVisibility(bool enable) = 0;
  virtual void leaveRoom() = 0;
  virtual void updateToken(const char* token) = 0;
  virtual int64_t sendUserMessage(const char* uid,
                                  const char* message,
                                  MessageConfig config) = 0;
  virtual int64_t sendUserBinaryMessage(const char* uid,
                                        int length,
                                        const uint8_t* message,
                                        MessageConfig config) = 0;
  virtual int64_t sendRoomMessage(const char* message) = 0;
  virtual int64_t sendRoomBinaryMessage(int length, const uint8_t* message) = 0;
  virtual void publish() = 0;
  virtual void publishStream(MediaStreamType type) = 0;
  virtual void unpublish() = 0;
  virtual void unpublishStream(MediaStreamType type) = 0;
  virtual void publishScreen(const ScreenSize& screen_size) = 0;
  virtual void publishScreen() = 0;
  virtual void publishScreen(MediaStreamType type) = 0;
  virtual void unpublishScreen() = 0;
  virtual void unpublishScreen(MediaStreamType type) = 0;
  virtual void subscribeStream(const char* user_id,
                               const SubscribeConfig& info) = 0;
  virtual void subscribeUserStream(
      const char* user_id,
      StreamType stream_type,
      MediaStreamType media_type,
      const SubscribeVideoConfig& video_config) = 0;
  virtual void setRemoteVideoConfig(
      const char* user_id,
      const RemoteVideoConfig& remote_video_config) = 0;
  virtual void subscribeStream(const char* user_id, MediaStreamType type) = 0;
  virtual void unsubscribeStream(const char* user_id, MediaStreamType type) = 0;
  virtual void subscribeScreen(const char* user_id, MediaStreamType type) = 0;
  virtual void unsubscribeScreen(const char* user_id, MediaStreamType type) = 0;
  virtual void unsubscribe(const char* user_id, bool is_screen) = 0;
  virtual void enableSubscribeLocalStream(bool enable) = 0;
  virtual void setAudioVolumeIndicationInterval(int interval) = 0;
  virtual void setRemoteAudioPlaybackVolume(const char* user_id,
                                            int volume) = 0;
  virtual void muteAllRemoteAudio(MuteState mute_state) = 0;
  virtual void pauseAllSubscribedStream(PauseResumeMediaType media_type) = 0;
  virtual void resumeAllSubscribedStream(PauseResumeMediaType media_type) = 0;
  virtual void muteRemoteAudio(const char* user_id, MuteState mute_state) = 0;
  virtual void updateCloudRending(const char* cloudrender_json_string) = 0;
  virtual void setMultiDeviceAVSync(const char* audio_user_id) = 0;
  virtual int startLiveTranscoding(const char* task_id,
                                   ITranscoderParam* param,
                                   ITranscoderObserver* observer) = 0;
  virtual int stopLiveTranscoding(const char* task_id) = 0;
  virtual int updateLiveTranscoding(const char* task_id,
                                    ITranscoderParam* param) = 0;
  virtual void setRemoteVideoCanvas(const char* user_id,
                                    StreamIndex index,
                                    const VideoCanvas& canvas) = 0;
  virtual void removeAllRemoteVideo() = 0;
  virtual void removeAllRemoteScreen() = 0;
  virtual void muteAllRemoteVideo(MuteState mute) = 0;
  virtual void muteRemoteVideo(const char* user_id, MuteState mute) = 0;
  virtual void setCustomUserRole(const char* role) = 0;
  virtual void enableAutoSubscribe(SubscribeMode audio_mode,
                                   SubscribeMode video_mode) = 0;
  virtual int startForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  virtual int updateForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) = 0;
  virtual void stopForwardStreamToRooms() = 0;
  virtual void pauseForwardStreamToAllRooms() = 0;
  virtual void resumeForwardStreamToAllRooms() = 0;
  virtual int startPushPublicStream(const char* public_stream_id,
                                    IPublicStreamParam* param) = 0;
  virtual int stopPushPublicStream(const char* public_stream_id) = 0;
  virtual int updatePublicStreamParam(const char* public_stream_id,
                                      IPublicStreamParam* param) = 0;

  // Echo test: 0 when started, a negative error code otherwise.
  virtual int startEchoTest(const EchoTestConfig& config,
                            unsigned int delay_time) = 0;
  virtual int stopEchoTest() = 0;

  // Cloud proxy: void; the connection result arrives as an event.
  virtual void startCloudProxy(
      const CloudProxyConfiguration& cloud_proxies_info) = 0;
  virtual void stopCloudProxy() = 0;
};

}  // namespace vexortc

// Creates an engine for `app_id` whose events go to `handler`; `parameters`
// is a JSON object text of engine parameters, or null. The application keeps
// ownership of the handler and keeps it alive until the engine is destroyed.
// Returns null when `app_id` or `handler` is null or the engine cannot be made.
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IRtcEngine* createRtcEngine(
    const char* app_id,
    vexortc::IRtcEngineEventHandler* handler,
    const char* parameters);

// As createRtcEngine; takes the handler out of `*handler` and sets `*handler`
// to null (the engine still never frees it).
VEXO_RTC_EXTERN_C VEXO_RTC_API vexortc::IRtcEngine* createRtcEngineWithPtr(
    const char* app_id,
    vexortc::IRtcEngineEventHandler** handler,
    const char* parameters);

// Stops and frees an engine made by createRtcEngine. Nothing happens for a
// pointer that is not a live engine. Returns after no callback of the engine
// runs any more.
VEXO_RTC_EXTERN_C VEXO_RTC_API void destroyRtcEngine(
    vexortc::IRtcEngine* engine);

// The fixed English text of an error code; "No description." for codes
// without one. The text is static and must not be freed.
VEXO_RTC_EXTERN_C VEXO_RTC_API const char* getErrorDescription(int code);

// Process-wide parameters (JSON object text) for engines created later.
// Returns 0 when the text was parsed, -1 otherwise.
VEXO_RTC_EXTERN_C VEXO_RTC_API int setParameters(const char* parameters);

#endif  // VEXORTC_VEXO_RTC_ENGINE_H_
