// The multi-room engine behind the single-object interface IRtcEngine. It owns
// one implicit default room, created by the first successful join and
// destroyed by leaveRoom or shutdown; its per-room operations act on that
// room and keep their settings for the next one. Everything else goes to the
// four engine kits. The engine object lives in context slot 0.
#ifndef ENGINE_FACADE_VEXO_RTC_ENGINE_H_
#define ENGINE_FACADE_VEXO_RTC_ENGINE_H_

#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/facade/vexo_rtc_room.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

class AudioKitImplBase;
class DeviceStatusMonitor;
class EchoTestProcessor;
class EngineInternalEventHandler;
class EngineKitImplBase;
class NetworkStatusMonitor;
class RtmKitImplBase;
class VideoKitImplBase;

// Start-up and shutdown of an engine object, called by its doors.
class EngineLifecycle {
 public:
  virtual void Startup() = 0;
  virtual void Shutdown() = 0;
  virtual ~EngineLifecycle() = default;
};

class VexoRtcEngine : public vexortc::IRtcEngine,
                      public EngineLifecycle,
                      public LifetimeGuard {
 public:
  VexoRtcEngine(const std::string& app_id,
                const std::shared_ptr<EngineContextRef>& engine);
  ~VexoRtcEngine() override;

  // EngineLifecycle.
  void Startup() override;
  void Shutdown() override;

  // IRtcEngine, in the order of the interface.
  using vexortc::IRtcEngine::pushExternalEncodedVideoFrame;
  int joinRoom(const char* token,
               const char* room_id,
               const vexortc::UserInfo& user_info,
               vexortc::RoomProfileType profile) override;
  int joinRoom(const char* token,
               const char* room_id,
               const vexortc::UserInfo& user_info,
               const vexortc::RoomConfig& config) override;
  void setRecordingVolume(int volume) override;
  void setCaptureVolume(vexortc::StreamIndex index, int volume) override;
  void setPlaybackVolume(int volume) override;
  void setEarMonitorMode(vexortc::EarMonitorMode mode) override;
  void setEarMonitorVolume(int volume) override;
  int startMixScreenAudioToMainStream() override;
  int stopMixScreenAudioToMainStream() override;
  int setScreenAudioVolumeBeforeMixing(int volume) override;
  void startAudioCapture() override;
  void stopAudioCapture() override;
  void setAudioScenario(vexortc::AudioScenarioType scenario) override;
  void setVoiceChangerType(vexortc::VoiceChangerType voice_changer) override;
  void setVoiceReverbType(vexortc::VoiceReverbType voice_reverb) override;
  void setAudioProfile(vexortc::AudioProfileType audio_profile) override;
  void muteLocalAudio(vexortc::MuteState mute_state) override;
  void enableExternalAudioDevice(
      const vexortc::AudioFormat& recording_format,
      const vexortc::AudioFormat& playback_format) override;
  void disableExternalAudioDevice() override;
  bool pushExternalAudioDeviceRecordData(const int16_t* data,
                                         int samples_per_channel) override;
  bool pullExternalAudioDevicePlaybackData(int16_t* data,
                                           int samples_per_channel) override;
  int setAudioSourceType(vexortc::AudioSourceType type) override;
  int setAudioRenderType(vexortc::AudioRenderType type) override;
  int pushExternalAudioFrame(vexortc::IAudioFrame* audio_frame) override;
  int pullExternalAudioFrame(vexortc::IAudioFrame* audio_frame) override;
  void startAudioMixing(const char* file_path,
                        bool loopback,
                        bool replace,
                        int cycle) override;
  void stopAudioMixing() override;
  void pauseAudioMixing() override;
  void resumeAudioMixing() override;
  void adjustAudioMixingVolume(int volume) override;
  void adjustAudioMixingPlayoutVolume(int volume) override;
  void adjustAudioMixingPublishVolume(int volume) override;
  int getAudioMixingDuration() override;
  int getAudioMixingCurrentPosition() override;
  void setAudioMixingPosition(int position) override;
  int getEffectVolume(int sound_id) override;
  void setVolumeOfEffect(int sound_id, int volume) override;
  void playEffect(int sound_id,
                  const char* file_path,
                  bool loopback,
                  int cycle,
                  int volume) override;
  void preloadEffect(int sound_id, const char* file_path) override;
  void unloadEffect(int sound_id) override;
  void stopEffect(int sound_id) override;
  void pauseEffect(int sound_id) override;
  void resumeEffect(int sound_id) override;
  void setEffectsVolume(int volume) override;
  void stopAllEffects() override;
  void pauseAllEffects() override;
  void resumeAllEffects() override;
  void unloadAllEffects() override;
  void setAudioPlayoutMixStream(bool enable,
                                int sample_rate,
                                int channel_num) override;
  int getAudioMixingStreamCachedFrameNum() override;
  void pushAudioMixingStreamData(void* data, int frame_num) override;
  void startVideoCapture() override;
  void stopVideoCapture() override;
  int setVideoCaptureConfig(
      const vexortc::VideoCaptureConfig& video_capture_config) override;
  int enableSimulcastMode(bool enabled) override;
  int setMaxVideoEncoderConfig(
      const vexortc::VideoEncoderConfig& max_solution) override;
  int setVideoEncoderConfig(
      const vexortc::VideoEncoderConfig& encoder_config) override;
  int setScreenVideoEncoderConfig(
      const vexortc::ScreenVideoEncoderConfig& screen_solution) override;
  int setVideoEncoderConfig(vexortc::StreamIndex index,
                            const vexortc::VideoSolution* solutions,
                            int solution_num) override;
  int setVideoEncoderConfig(
      const vexortc::VideoEncoderConfig* channel_solutions,
      int solution_num) override;
  int setLocalVideoCanvas(vexortc::StreamIndex index,
                          const vexortc::VideoCanvas& canvas) override;
  void updateLocalVideoCanvas(vexortc::StreamIndex index,
                              vexortc::RenderMode render_mode,
                              uint32_t background_color) override;
  void setRemoteStreamVideoCanvas(vexortc::RemoteStreamKey stream_key,
                                  const vexortc::VideoCanvas& canvas) override;
  void updateRemoteStreamVideoCanvas(vexortc::RemoteStreamKey stream_key,
                                     vexortc::RenderMode render_mode,
                                     uint32_t background_color) override;
  void setLocalVideoSink(
      vexortc::StreamIndex index,
      vexortc::IVideoSink* video_sink,
      vexortc::IVideoSink::PixelFormat required_format) override;
  void setRemoteVideoSink(
      vexortc::RemoteStreamKey stream_key,
      vexortc::IVideoSink* video_sink,
      vexortc::IVideoSink::PixelFormat required_format) override;
  void muteLocalVideo(vexortc::MuteState mute_state) override;
  int passAudioManagerRequest(int request,
                              int arg1,
                              int arg2,
                              void* arg3,
                              void* arg4) override;
  int switchCamera(vexortc::CameraID camera_id) override;
  bool pushScreenCaptureFrame(vexortc::IVideoFrame* frame) override;
  int startScreenCaptureById(
      const char* source_id,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params) override;
  int startScreenCaptureOfDefaultSource(
      int unused,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params) override;
  int setScreenCapture(
      const char* source_id,
      const vexortc::Rectangle& region,
      const vexortc::ScreenCaptureParameters& capture_params) override;
  int startScreenCaptureOfGroup(
      int unused,
      const char* group_id,
      const vexortc::ScreenCaptureParameters& capture_params) override;
  void updateScreenCaptureRegion(
      const vexortc::Rectangle& region_rect) override;
  int updateScreenCaptureParameters(
      const vexortc::ScreenCaptureParameters& capture_params) override;
  int startScreenVideoCapture(
      const vexortc::ScreenCaptureSourceInfo& source_info,
      const vexortc::ScreenCaptureParameters& capture_params) override;
  int startScreenVideoCapture(void* context) override;
  void stopScreenVideoCapture() override;
  void updateScreenCaptureHighlightConfig(
      const vexortc::HighlightConfig& highlight_config) override;
  void updateScreenCaptureMouseCursor(
      vexortc::MouseCursorCaptureState capture_mouse_cursor) override;
  void updateScreenCaptureFilterConfig(
      const vexortc::ScreenFilterConfig& filter_config) override;
  vexortc::IScreenCaptureSourceList* getScreenCaptureSourceList() override;
  vexortc::IVideoFrame* getThumbnail(vexortc::ScreenCaptureSourceType type,
                                     void* source_id,
                                     int max_width,
                                     int max_height) override;
  vexortc::IVideoFrame* getWindowAppIcon(void* source_id,
                                         int max_width,
                                         int max_height) override;
  void setVideoInputType(vexortc::VideoInputType type) override;
  void setVideoSourceType(vexortc::VideoSourceType type) override;
  void setVideoSourceType(vexortc::StreamIndex index,
                          vexortc::VideoSourceType type) override;
  bool pushExternalVideoFrame(vexortc::IVideoFrame* frame) override;
  void emptyOperation() override;
  int setAudioPlaybackDevice(vexortc::AudioPlaybackDevice device) override;
  int setAudioRoute(vexortc::AudioRoute route) override;
  int setDefaultAudioRoute(vexortc::AudioRoute route) override;
  vexortc::AudioRoute getAudioRoute() override;
  int setPublishFallbackOption(vexortc::PublishFallbackOption option) override;
  int setSubscribeFallbackOption(
      vexortc::SubscribeFallbackOption option) override;
  int setRemoteUserPriority(const char* user_id,
                            vexortc::RemoteUserPriority priority) override;
  int setBusinessId(const char* business_id) override;
  int replaceBackground(vexortc::BackgroundMode mode,
                        vexortc::DivideModel divide_model) override;
  int disableBackground() override;
  void setLocalVideoMirrorMode(vexortc::MirrorMode mirror_mode) override;
  int setVideoRotationMode(vexortc::VideoRotationMode rotation_mode) override;
  void setLocalVideoMirrorType(vexortc::MirrorType mirror_type) override;
  int enableEffectBeauty(bool enable) override;
  int setBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                         float intensity) override;
  vexortc::IVideoEffect* getVideoEffectInterface() override;
  vexortc::ICameraControl* getCameraControl() override;
  void setEncryptInfo(vexortc::EncryptType aes_type,
                      const char* key,
                      int key_size) override;
  void setCustomizeEncryptHandler(vexortc::IEncryptHandler* handler) override;
  void setVideoOrientation(vexortc::VideoOrientation orientation) override;
  void enableAudioFrameCallback(vexortc::AudioFrameCallbackMethod method,
                                vexortc::AudioFormat format) override;
  void disableAudioFrameCallback(
      vexortc::AudioFrameCallbackMethod method) override;
  bool registerAudioFrameObserver(
      vexortc::IAudioFrameObserver* observer) override;
  int registerLocalAudioProcessor(vexortc::IAudioProcessor* processor,
                                  vexortc::AudioFormat audio_format) override;
  void registerAudioProcessor(
      vexortc::IAudioFrameProcessor* processor) override;
  int enableAudioProcessor(vexortc::AudioProcessorMethod method,
                           vexortc::AudioFormat format) override;
  int disableAudioProcessor(vexortc::AudioProcessorMethod method) override;
  void registerVideoFrameObserver(
      vexortc::IVideoFrameObserver* observer) override;
  bool registerLocalVideoProcessor(
      vexortc::IVideoProcessor* processor,
      vexortc::VideoPreprocessorConfig config) override;
  void registerMetadataObserver(vexortc::IMetadataObserver* observer) override;
  int sendSEIMessage(vexortc::StreamIndex stream_index,
                     const uint8_t* message,
                     int length,
                     int repeat_count) override;
  void enableAutoPublish(bool enable) override;
  vexortc::IVideoDeviceManager* getVideoDeviceManager() override;
  vexortc::IAudioDeviceManager* getAudioDeviceManager() override;
  void* nullManagerGetter1() override;
  void* nullManagerGetter2() override;
  void registerRemoteAudioFrameObserver(
      vexortc::IRemoteAudioFrameObserver* observer) override;
  int startFileRecording(vexortc::StreamIndex type,
                         vexortc::RecordingConfig config,
                         vexortc::RecordingType recording_type) override;
  void stopFileRecording(vexortc::StreamIndex type) override;
  int enableExternalSoundCard(bool enable) override;
  void setRuntimeParameters(const char* json_string) override;
  int startASR(const vexortc::RTCASRConfig& asr_config,
               vexortc::IRTCASREngineEventHandler* handler) override;
  int stopASR() override;
  int feedback(vexortc::ProblemFeedbackOption* type,
               int count,
               const char* problem_desc) override;
  vexortc::IAudioMixingManager* getAudioMixingManager() override;
  int64_t login(const char* token, const char* uid) override;
  void logout() override;
  void updateLoginToken(const char* token) override;
  void setServerParams(const char* signature, const char* url) override;
  void getPeerOnlineStatus(const char* peer_user_id) override;
  int64_t sendUserMessageOutsideRoom(const char* uid,
                                     const char* message,
                                     vexortc::MessageConfig config) override;
  int64_t sendUserBinaryMessageOutsideRoom(
      const char* uid,
      int length,
      const uint8_t* message,
      vexortc::MessageConfig config) override;
  int64_t sendServerMessage(const char* message) override;
  int64_t sendServerBinaryMessage(int length, const uint8_t* message) override;
  vexortc::NetworkDetectionStartReturn startNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) override;
  void stopNetworkDetection() override;
  void setScreenAudioSourceType(vexortc::AudioSourceType source_type) override;
  void setScreenAudioStreamIndex(vexortc::StreamIndex index) override;
  void startScreenAudioCapture() override;
  void startScreenAudioCapture(const char device_id[512]) override;
  void stopScreenAudioCapture() override;
  int pushScreenAudioFrame(vexortc::IAudioFrame* frame) override;
  void stopScreenCapture() override;
  void setExtensionConfig(const char* group_id) override;
  void sendScreenCaptureExtensionMessage(const char* message,
                                         size_t size) override;
  void startScreenCapture(vexortc::ScreenMediaType type,
                          const char* bundle_id) override;
  void startScreenCapture(vexortc::ScreenMediaType type,
                          void* context) override;
  void updateScreenCapture(vexortc::ScreenMediaType type) override;
  void enableAudioPropertiesReport(
      const vexortc::AudioPropertiesConfig& config) override;
  void enableVocalInstrumentBalance(bool enable) override;
  void enablePlaybackDucking(bool enable) override;
  bool registerLocalEncodedVideoFrameObserver(
      vexortc::ILocalEncodedVideoFrameObserver* observer) override;
  bool registerRemoteEncodedVideoFrameObserver(
      vexortc::IRemoteEncodedVideoFrameObserver* observer) override;
  bool setExternalVideoEncoderEventHandler(
      vexortc::IExternalVideoEncoderEventHandler* handler) override;
  bool pushExternalEncodedVideoFrame(
      vexortc::StreamIndex index,
      int video_index,
      vexortc::IEncodedVideoFrame* video_stream) override;
  void setVideoDecoderConfig(vexortc::RemoteStreamKey key,
                             vexortc::VideoDecoderConfig config) override;
  int requestRemoteVideoKeyFrame(
      const vexortc::RemoteStreamKey& stream_info) override;
  int sendStreamSyncInfo(const uint8_t* data,
                         int32_t length,
                         const vexortc::StreamSycnInfoConfig& info) override;
  void setLocalVoicePitch(int pitch) override;
  void muteAudioPlayback(vexortc::MuteState mute_state) override;
  int startPlayPublicStream(const char* public_stream_id) override;
  int stopPlayPublicStream(const char* public_stream_id) override;
  int setPublicStreamVideoCanvas(const char* public_stream_id,
                                 const vexortc::VideoCanvas& canvas) override;
  void setPublicStreamVideoSink(
      const char* public_stream_id,
      vexortc::IVideoSink* video_sink,
      vexortc::IVideoSink::PixelFormat format) override;
  int setVideoWatermark(vexortc::StreamIndex stream_index,
                        const char* image_path,
                        vexortc::RTCWatermarkConfig config) override;
  int clearVideoWatermark(vexortc::StreamIndex stream_index) override;
  void destroy() override;
  void setUserRole(vexortc::UserRoleType role) override;
  void setUserVisibility(bool enable) override;
  void leaveRoom() override;
  void updateToken(const char* token) override;
  int64_t sendUserMessage(const char* uid,
                          const char* message,
                          vexortc::MessageConfig config) override;
  int64_t sendUserBinaryMessage(const char* uid,
                                int length,
                                const uint8_t* message,
                                vexortc::MessageConfig config) override;
  int64_t sendRoomMessage(const char* message) override;
  int64_t sendRoomBinaryMessage(int length, const uint8_t* message) override;
  void publish() override;
  void publishStream(vexortc::MediaStreamType type) override;
  void unpublish() override;
  void unpublishStream(vexortc::MediaStreamType type) override;
  void publishScreen(const vexortc::ScreenSize& screen_size) override;
  void publishScreen() override;
  void publishScreen(vexortc::MediaStreamType type) override;
  void unpublishScreen() override;
  void unpublishScreen(vexortc::MediaStreamType type) override;
  void subscribeStream(const char* user_id,
                       const vexortc::SubscribeConfig& info) override;
  void subscribeUserStream(
      const char* user_id,
      vexortc::StreamType stream_type,
      vexortc::MediaStreamType media_type,
      const vexortc::SubscribeVideoConfig& video_config) override;
  void setRemoteVideoConfig(
      const char* user_id,
      const vexortc::RemoteVideoConfig& remote_video_config) override;
  void subscribeStream(const char* user_id,
                       vexortc::MediaStreamType type) override;
  void unsubscribeStream(const char* user_id,
                         vexortc::MediaStreamType type) override;
  void subscribeScreen(const char* user_id,
                       vexortc::MediaStreamType type) override;
  void unsubscribeScreen(const char* user_id,
                         vexortc::MediaStreamType type) override;
  void unsubscribe(const char* user_id, bool is_screen) override;
  void enableSubscribeLocalStream(bool enable) override;
  void setAudioVolumeIndicationInterval(int interval) override;
  void setRemoteAudioPlaybackVolume(const char* user_id, int volume) override;
  void muteAllRemoteAudio(vexortc::MuteState mute_state) override;
  void pauseAllSubscribedStream(
      vexortc::PauseResumeMediaType media_type) override;
  void resumeAllSubscribedStream(
      vexortc::PauseResumeMediaType media_type) override;
  void muteRemoteAudio(const char* user_id,
                       vexortc::MuteState mute_state) override;
  void updateCloudRending(const char* cloudrender_json_string) override;
  void setMultiDeviceAVSync(const char* audio_user_id) override;
  int startLiveTranscoding(const char* task_id,
                           vexortc::ITranscoderParam* param,
                           vexortc::ITranscoderObserver* observer) override;
  int stopLiveTranscoding(const char* task_id) override;
  int updateLiveTranscoding(const char* task_id,
                            vexortc::ITranscoderParam* param) override;
  void setRemoteVideoCanvas(const char* user_id,
                            vexortc::StreamIndex index,
                            const vexortc::VideoCanvas& canvas) override;
  void removeAllRemoteVideo() override;
  void removeAllRemoteScreen() override;
  void muteAllRemoteVideo(vexortc::MuteState mute) override;
  void muteRemoteVideo(const char* user_id, vexortc::MuteState mute) override;
  void setCustomUserRole(const char* role) override;
  void enableAutoSubscribe(vexortc::SubscribeMode audio_mode,
                           vexortc::SubscribeMode video_mode) override;
  int startForwardStreamToRooms(
      const vexortc::ForwardStreamConfiguration& configuration) override;
  int updateForwardStreamToRooms(
      const vexortc::ForwardStreamConfiguration& configuration) override;
  void stopForwardStreamToRooms() override;
  void pauseForwardStreamToAllRooms() override;
  void resumeForwardStreamToAllRooms() override;
  int startPushPublicStream(const char* public_stream_id,
                            vexortc::IPublicStreamParam* param) override;
  int stopPushPublicStream(const char* public_stream_id) override;
  int updatePublicStreamParam(const char* public_stream_id,
                              vexortc::IPublicStreamParam* param) override;
  int startEchoTest(const vexortc::EchoTestConfig& config,
                    unsigned int delay_time) override;
  int stopEchoTest() override;
  void startCloudProxy(
      const vexortc::CloudProxyConfiguration& cloud_proxies_info) override;
  void stopCloudProxy() override;

  // Members behind the C exports that take an engine pointer.
  int setVideoSourceHWDeviceContext(void* hw_context);
  bool registerRemoteEncodedAudioFrameObserver(
      vexortc::IRemoteEncodedAudioFrameObserver* observer);
  bool registerLocalEncodedAudioFrameObserver(
      vexortc::ILocalEncodedAudioFrameObserver* observer);
  int pushExternalEncodedAudioFrame(vexortc::IEncodedAudioFrame* frame);
  int pushExternalEncodedVideoFrame(vexortc::IEncodedVideoFrame* frame);
  int setupEngineMediaIo(const void* media_io);
  int startPushStream(int stream_type, const char* settings);
  void setEngineInternalEventHandler(
      vexortc::IEngineInternalEventHandler* handler);

  // Creates the default room (kind 0) through the room manager; null when
  // there is none or it refuses the id. Engine gate held (writer side).
  VexoRtcRoom* CreateRtcRoomProxyInternal(const char* room_id, int kind);
  // True while an echo test runs; then also warns the application (-2017).
  bool checkInEchoTesting();
  // 0 when the user id and the room id are valid join texts, -1 otherwise.
  static int CheckJoinParams(const vexortc::UserInfo& user_info,
                             const char* room_id);

  std::string app_id() const { return app_id_; }
  std::string business_id();
  const std::shared_ptr<EngineContextRef>& context() const { return engine_; }
  // For diagnostics and tests.
  VexoRtcRoom* default_room();
  PendingRoomSettings pending_settings();
  std::shared_ptr<EchoTestProcessor> echo_test_processor() const {
    return echo_test_;
  }

  // Tests stand recording kits in for the engine's own.
  void SetKitsForTesting(std::unique_ptr<EngineKitImplBase> engine_kit,
                         std::unique_ptr<AudioKitImplBase> audio_kit,
                         std::unique_ptr<VideoKitImplBase> video_kit,
                         std::unique_ptr<RtmKitImplBase> rtm_kit);

 protected:
  // The telemetry key of the engine's calls.
  std::string RoomKey();

 private:
  // Records an API call of a per-room operation made without a room.
  void RecordWithoutRoom(const char* api_name, const std::string& params);
  // The default room for a join of `room_id`, created when there is none,
  // with the pending settings handed to it; null when it cannot be created or
  // the default room has another id. Engine gate held (writer side).
  VexoRtcRoom* DefaultRoomForJoin(const char* room_id);

  std::shared_ptr<EngineContextRef> engine_;
  const std::string app_id_;
  ReaderWriterGate engine_gate_;
  VexoRtcRoom* default_room_ = nullptr;
  std::unique_ptr<EngineInternalEventHandler> internal_event_handler_;
  std::unique_ptr<NetworkStatusMonitor> network_status_monitor_;
  std::unique_ptr<DeviceStatusMonitor> device_status_observer_;
  std::mutex settings_mutex_;
  PendingRoomSettings pending_settings_;
  std::unique_ptr<EngineKitImplBase> engine_kit_;
  std::unique_ptr<AudioKitImplBase> audio_kit_;
  std::unique_ptr<VideoKitImplBase> video_kit_;
  std::unique_ptr<RtmKitImplBase> rtm_kit_;
  std::shared_ptr<EchoTestProcessor> echo_test_;
};

}  // namespace vexo

#endif  // ENGINE_FACADE_VEXO_RTC_ENGINE_H_
