// The multi-room engine behind the single-object interface IRtcEngine. It owns
// one implicit default room, created by the first successful join and
// destroyed by leaveRoom or shutdown; its per-room operations act on that
// room and keep their settings for the next one. Everything else goes to the
// four engine kits. The engine object lives in context slot 0.
#ifndef ENGINE_VEXO_RTC_ENGINE_H_
#define ENGINE_VEXO_RTC_ENGINE_H_

#include <memory>
#include <mutex>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/reader_writer_gate.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "room/vexo_rtc_room.h"
#include "vexortc/vexo_rtc_audio_frame.h"
#include "vexortc/vexo_rtc_encoded_frame.h"
#include "vexortc/vexo_rtc_engine.h"

namespace vexo {

using namespace vexortc;  // NOLINT: the engine speaks the public API's types.

class AudioKitImplBase;
class DeviceStatusObserver;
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
               const UserInfo& user_info,
               RoomProfileType profile) override;
  int joinRoom(const char* token,
               const char* room_id,
               const UserInfo& user_info,
               const RTCRoomConfig& config) override;
  void setRecordingVolume(int volume) override;
  void setCaptureVolume(StreamIndex index, int volume) override;
  void setPlaybackVolume(int volume) override;
  void setEarMonitorMode(EarMonitorMode mode) override;
  void setEarMonitorVolume(int volume) override;
  int startMixScreenAudioToMainStream() override;
  int stopMixScreenAudioToMainStream() override;
  int setScreenAudioVolumeBeforeMixing(int volume) override;
  void startAudioCapture() override;
  void stopAudioCapture() override;
  void setAudioScenario(AudioScenarioType scenario) override;
  void setVoiceChangerType(VoiceChangerType voice_changer) override;
  void setVoiceReverbType(VoiceReverbType voice_reverb) override;
  void setAudioProfile(AudioProfileType audio_profile) override;
  void muteLocalAudio(MuteState mute_state) override;
  void enableExternalAudioDevice(const AudioFormat& recording_format,
                                 const AudioFormat& playback_format) override;
  void disableExternalAudioDevice() override;
  bool pushExternalAudioDeviceRecordData(const int16_t* data,
                                         int samples_per_channel) override;
  bool pullExternalAudioDevicePlaybackData(int16_t* data,
                                           int samples_per_channel) override;
  int setAudioSourceType(AudioSourceType type) override;
  int setAudioRenderType(AudioRenderType type) override;
  int pushExternalAudioFrame(IAudioFrame* audio_frame) override;
  int pullExternalAudioFrame(IAudioFrame* audio_frame) override;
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
      const VideoCaptureConfig& video_capture_config) override;
  int enableSimulcastMode(bool enabled) override;
  int setMaxVideoEncoderConfig(const VideoEncoderConfig& max_solution) override;
  int setVideoEncoderConfig(const VideoEncoderConfig& encoder_config) override;
  int setScreenVideoEncoderConfig(
      const ScreenVideoEncoderConfig& screen_solution) override;
  int setVideoEncoderConfig(StreamIndex index,
                            const VideoSolution* solutions,
                            int solution_num) override;
  int setVideoEncoderConfig(const VideoEncoderConfig* channel_solutions,
                            int solution_num) override;
  int setLocalVideoCanvas(StreamIndex index,
                          const VideoCanvas& canvas) override;
  void updateLocalVideoCanvas(StreamIndex index,
                              RenderMode render_mode,
                              uint32_t background_color) override;
  void setRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                  const VideoCanvas& canvas) override;
  void updateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                     RenderMode render_mode,
                                     uint32_t background_color) override;
  void setLocalVideoSink(StreamIndex index,
                         IVideoSink* video_sink,
                         IVideoSink::PixelFormat required_format) override;
  void setRemoteVideoSink(RemoteStreamKey stream_key,
                          IVideoSink* video_sink,
                          IVideoSink::PixelFormat required_format) override;
  void muteLocalVideo(MuteState mute_state) override;
  int passAudioManagerRequest(int request,
                              int arg1,
                              int arg2,
                              void* arg3,
                              void* arg4) override;
  int switchCamera(CameraID camera_id) override;
  bool pushScreenCaptureFrame(IVideoFrame* frame) override;
  int startScreenCaptureById(
      const char* source_id,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) override;
  int startScreenCaptureOfDefaultSource(
      int unused,
      const Rectangle& region,
      const ScreenCaptureParameters& capture_params) override;
  int setScreenCapture(const char* source_id,
                       const Rectangle& region,
                       const ScreenCaptureParameters& capture_params) override;
  int startScreenCaptureOfGroup(
      int unused,
      const char* group_id,
      const ScreenCaptureParameters& capture_params) override;
  void updateScreenCaptureRegion(const Rectangle& region_rect) override;
  int updateScreenCaptureParameters(
      const ScreenCaptureParameters& capture_params) override;
  int startScreenVideoCapture(
      const ScreenCaptureSourceInfo& source_info,
      const ScreenCaptureParameters& capture_params) override;
  int startScreenVideoCapture(void* context) override;
  void stopScreenVideoCapture() override;
  void updateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config) override;
  void updateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor) override;
  void updateScreenCaptureFilterConfig(
      const ScreenFilterConfig& filter_config) override;
  IScreenCaptureSourceList* getScreenCaptureSourceList() override;
  IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                            void* source_id,
                            int max_width,
                            int max_height) override;
  IVideoFrame* getWindowAppIcon(void* source_id,
                                int max_width,
                                int max_height) override;
  void setVideoInputType(VideoInputType type) override;
  void setVideoSourceType(VideoSourceType type) override;
  void setVideoSourceType(StreamIndex index, VideoSourceType type) override;
  bool pushExternalVideoFrame(IVideoFrame* frame) override;
  void emptyOperation() override;
  int setAudioPlaybackDevice(AudioPlaybackDevice device) override;
  int setAudioRoute(AudioRoute route) override;
  int setDefaultAudioRoute(AudioRoute route) override;
  AudioRoute getAudioRoute() override;
  int setPublishFallbackOption(PublishFallbackOption option) override;
  int setSubscribeFallbackOption(SubscribeFallbackOption option) override;
  int setRemoteUserPriority(const char* user_id,
                            RemoteUserPriority priority) override;
  int setBusinessId(const char* business_id) override;
  int replaceBackground(BackgroundMode mode, DivideModel divide_model) override;
  int disableBackground() override;
  void setLocalVideoMirrorMode(MirrorMode mirror_mode) override;
  int setVideoRotationMode(VideoRotationMode rotation_mode) override;
  void setLocalVideoMirrorType(MirrorType mirror_type) override;
  int enableEffectBeauty(bool enable) override;
  int setBeautyIntensity(EffectBeautyMode beauty_mode,
                         float intensity) override;
  IVideoEffect* getVideoEffectInterface() override;
  ICameraControl* getCameraControl() override;
  void setEncryptInfo(EncryptType aes_type,
                      const char* key,
                      int key_size) override;
  void setCustomizeEncryptHandler(IEncryptHandler* handler) override;
  void setVideoOrientation(VideoOrientation orientation) override;
  void enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                AudioFormat format) override;
  void disableAudioFrameCallback(AudioFrameCallbackMethod method) override;
  bool registerAudioFrameObserver(IAudioFrameObserver* observer) override;
  int registerLocalAudioProcessor(IAudioProcessor* processor,
                                  AudioFormat audio_format) override;
  void registerAudioProcessor(IAudioFrameProcessor* processor) override;
  int enableAudioProcessor(AudioProcessorMethod method,
                           AudioFormat format) override;
  int disableAudioProcessor(AudioProcessorMethod method) override;
  void registerVideoFrameObserver(IVideoFrameObserver* observer) override;
  bool registerLocalVideoProcessor(IVideoProcessor* processor,
                                   VideoPreprocessorConfig config) override;
  void registerMetadataObserver(IMetadataObserver* observer) override;
  int sendSEIMessage(StreamIndex stream_index,
                     const uint8_t* message,
                     int length,
                     int repeat_count) override;
  void enableAutoPublish(bool enable) override;
  IVideoDeviceManager* getVideoDeviceManager() override;
  IAudioDeviceManager* getAudioDeviceManager() override;
  void* nullManagerGetter1() override;
  void* nullManagerGetter2() override;
  void registerRemoteAudioFrameObserver(
      IRemoteAudioFrameObserver* observer) override;
  int startFileRecording(StreamIndex type,
                         RecordingConfig config,
                         RecordingType recording_type) override;
  void stopFileRecording(StreamIndex type) override;
  int enableExternalSoundCard(bool enable) override;
  void setRuntimeParameters(const char* json_string) override;
  int startASR(const RTCASRConfig& asr_config,
               IRTCASREngineEventHandler* handler) override;
  int stopASR() override;
  int feedback(ProblemFeedbackOption* type,
               int count,
               const char* problem_desc) override;
  IAudioMixingManager* getAudioMixingManager() override;
  int64_t login(const char* token, const char* uid) override;
  void logout() override;
  void updateLoginToken(const char* token) override;
  void setServerParams(const char* signature, const char* url) override;
  void getPeerOnlineStatus(const char* peer_user_id) override;
  int64_t sendUserMessageOutsideRoom(const char* uid,
                                     const char* message,
                                     MessageConfig config) override;
  int64_t sendUserBinaryMessageOutsideRoom(const char* uid,
                                           int length,
                                           const uint8_t* message,
                                           MessageConfig config) override;
  int64_t sendServerMessage(const char* message) override;
  int64_t sendServerBinaryMessage(int length, const uint8_t* message) override;
  NetworkDetectionStartReturn startNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) override;
  void stopNetworkDetection() override;
  void setScreenAudioSourceType(AudioSourceType source_type) override;
  void setScreenAudioStreamIndex(StreamIndex index) override;
  void startScreenAudioCapture() override;
  void startScreenAudioCapture(const char device_id[512]) override;
  void stopScreenAudioCapture() override;
  int pushScreenAudioFrame(IAudioFrame* frame) override;
  void stopScreenCapture() override;
  void setExtensionConfig(const char* group_id) override;
  void sendScreenCaptureExtensionMessage(const char* message,
                                         size_t size) override;
  void startScreenCapture(ScreenMediaType type, const char* bundle_id) override;
  void startScreenCapture(ScreenMediaType type, void* context) override;
  void updateScreenCapture(ScreenMediaType type) override;
  void enableAudioPropertiesReport(
      const AudioPropertiesConfig& config) override;
  void enableVocalInstrumentBalance(bool enable) override;
  void enablePlaybackDucking(bool enable) override;
  bool registerLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer) override;
  bool registerRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer) override;
  bool setExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler) override;
  bool pushExternalEncodedVideoFrame(StreamIndex index,
                                     int video_index,
                                     IEncodedVideoFrame* video_stream) override;
  void setVideoDecoderConfig(RemoteStreamKey key,
                             VideoDecoderConfig config) override;
  int requestRemoteVideoKeyFrame(const RemoteStreamKey& stream_info) override;
  int sendStreamSyncInfo(const uint8_t* data,
                         int32_t length,
                         const StreamSycnInfoConfig& info) override;
  void setLocalVoicePitch(int pitch) override;
  void muteAudioPlayback(MuteState mute_state) override;
  int startPlayPublicStream(const char* public_stream_id) override;
  int stopPlayPublicStream(const char* public_stream_id) override;
  int setPublicStreamVideoCanvas(const char* public_stream_id,
                                 const VideoCanvas& canvas) override;
  void setPublicStreamVideoSink(const char* public_stream_id,
                                IVideoSink* video_sink,
                                IVideoSink::PixelFormat format) override;
  int setVideoWatermark(StreamIndex stream_index,
                        const char* image_path,
                        RTCWatermarkConfig config) override;
  int clearVideoWatermark(StreamIndex stream_index) override;
  void destroy() override;
  void setUserRole(UserRoleType role) override;
  void setUserVisibility(bool enable) override;
  void leaveRoom() override;
  void updateToken(const char* token) override;
  int64_t sendUserMessage(const char* uid,
                          const char* message,
                          MessageConfig config) override;
  int64_t sendUserBinaryMessage(const char* uid,
                                int length,
                                const uint8_t* message,
                                MessageConfig config) override;
  int64_t sendRoomMessage(const char* message) override;
  int64_t sendRoomBinaryMessage(int length, const uint8_t* message) override;
  void publish() override;
  void publishStream(MediaStreamType type) override;
  void unpublish() override;
  void unpublishStream(MediaStreamType type) override;
  void publishScreen(const ScreenSize& screen_size) override;
  void publishScreen() override;
  void publishScreen(MediaStreamType type) override;
  void unpublishScreen() override;
  void unpublishScreen(MediaStreamType type) override;
  void subscribeStream(const char* user_id,
                       const SubscribeConfig& info) override;
  void subscribeUserStream(const char* user_id,
                           StreamType stream_type,
                           MediaStreamType media_type,
                           const SubscribeVideoConfig& video_config) override;
  void setRemoteVideoConfig(
      const char* user_id,
      const RemoteVideoConfig& remote_video_config) override;
  void subscribeStream(const char* user_id, MediaStreamType type) override;
  void unsubscribeStream(const char* user_id, MediaStreamType type) override;
  void subscribeScreen(const char* user_id, MediaStreamType type) override;
  void unsubscribeScreen(const char* user_id, MediaStreamType type) override;
  void unsubscribe(const char* user_id, bool is_screen) override;
  void enableSubscribeLocalStream(bool enable) override;
  void setAudioVolumeIndicationInterval(int interval) override;
  void setRemoteAudioPlaybackVolume(const char* user_id, int volume) override;
  void muteAllRemoteAudio(MuteState mute_state) override;
  void pauseAllSubscribedStream(
      PauseResumeControlMediaType media_type) override;
  void resumeAllSubscribedStream(
      PauseResumeControlMediaType media_type) override;
  void muteRemoteAudio(const char* user_id, MuteState mute_state) override;
  void updateCloudRending(const char* cloudrender_json_string) override;
  void setMultiDeviceAVSync(const char* audio_user_id) override;
  int startLiveTranscoding(const char* task_id,
                           ITranscoderParam* param,
                           ITranscoderObserver* observer) override;
  int stopLiveTranscoding(const char* task_id) override;
  int updateLiveTranscoding(const char* task_id,
                            ITranscoderParam* param) override;
  void setRemoteVideoCanvas(const char* user_id,
                            StreamIndex index,
                            const VideoCanvas& canvas) override;
  void removeAllRemoteVideo() override;
  void removeAllRemoteScreen() override;
  void muteAllRemoteVideo(MuteState mute) override;
  void muteRemoteVideo(const char* user_id, MuteState mute) override;
  void setCustomUserRole(const char* role) override;
  void enableAutoSubscribe(SubscribeMode audio_mode,
                           SubscribeMode video_mode) override;
  int startForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) override;
  int updateForwardStreamToRooms(
      const ForwardStreamConfiguration& configuration) override;
  void stopForwardStreamToRooms() override;
  void pauseForwardStreamToAllRooms() override;
  void resumeForwardStreamToAllRooms() override;
  int startPushPublicStream(const char* public_stream_id,
                            IPublicStreamParam* param) override;
  int stopPushPublicStream(const char* public_stream_id) override;
  int updatePublicStreamParam(const char* public_stream_id,
                              IPublicStreamParam* param) override;
  int startEchoTest(const EchoTestConfig& config,
                    unsigned int delay_time) override;
  int stopEchoTest() override;
  void startCloudProxy(
      const CloudProxyConfiguration& cloud_proxies_info) override;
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

 private:
  // Records an API call of a per-room operation made without a room.
  void RecordWithoutRoom(const char* api_name, const std::string& params);
  std::string RoomKey();

  std::shared_ptr<EngineContextRef> engine_;
  const std::string app_id_;
  ReaderWriterGate engine_gate_;
  VexoRtcRoom* default_room_ = nullptr;
  std::unique_ptr<EngineInternalEventHandler> internal_event_handler_;
  std::unique_ptr<NetworkStatusMonitor> network_status_monitor_;
  std::unique_ptr<DeviceStatusObserver> device_status_observer_;
  std::mutex settings_mutex_;
  PendingRoomSettings pending_settings_;
  std::unique_ptr<EngineKitImplBase> engine_kit_;
  std::unique_ptr<AudioKitImplBase> audio_kit_;
  std::unique_ptr<VideoKitImplBase> video_kit_;
  std::unique_ptr<RtmKitImplBase> rtm_kit_;
  std::shared_ptr<EchoTestProcessor> echo_test_;
};

}  // namespace vexo

#endif  // ENGINE_VEXO_RTC_ENGINE_H_
