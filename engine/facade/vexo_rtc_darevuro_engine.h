// The DAREvuro facade: the process's one IDAREvuro engine object. It owns
// one of each engine kit and the echo test processor; its operations forward
// to the kits on the caller's thread (a few are refused during an echo test),
// and createRTCRoom asks the room manager for a room. The facade lives in
// context slot 0 and is destroyed when that slot is removed.
#ifndef ENGINE_FACADE_VEXO_RTC_DAREVURO_ENGINE_H_
#define ENGINE_FACADE_VEXO_RTC_DAREVURO_ENGINE_H_

#include <memory>
#include <string>

#include "base/engine/lifetime_guard.h"
#include "base/engine/vexo_basic_engine_context.h"
#include "engine/facade/vexo_rtc_engine.h"
#include "vexortc/vexo_rtc_darevuro.h"

namespace vexo {

class AudioKitImplBase;
class DeviceStatusMonitor;
class EchoTestProcessor;
class EngineInternalEventHandler;
class EngineKitImplBase;
class NetworkStatusMonitor;
class RtmKitImplBase;
class VideoKitImplBase;

class DAREvuroImpl : public vexortc::IDAREvuro,
                     public EngineLifecycle,
                     public LifetimeGuard {
 public:
  DAREvuroImpl(const std::shared_ptr<EngineContextRef>& engine,
               const std::string& app_id);
  ~DAREvuroImpl() override;

  // IDAREvuro, in the order of the interface.
  void setCaptureVolume(vexortc::StreamIndex index, int volume) override;
  void setPlaybackVolume(int volume) override;
  void setEarMonitorMode(vexortc::EarMonitorMode mode) override;
  void setEarMonitorVolume(int volume) override;
  void startAudioCapture() override;
  void stopAudioCapture() override;
  void setAudioScenario(vexortc::AudioScenarioType scenario) override;
  void setVoiceChangerType(vexortc::VoiceChangerType voice_changer) override;
  void setVoiceReverbType(vexortc::VoiceReverbType voice_reverb) override;
  void setAudioProfile(vexortc::AudioProfileType audio_profile) override;
  int setAudioSourceType(vexortc::AudioSourceType type) override;
  int setAudioRenderType(vexortc::AudioRenderType type) override;
  int pushExternalAudioFrame(vexortc::IAudioFrame* audio_frame) override;
  int pullExternalAudioFrame(vexortc::IAudioFrame* audio_frame) override;
  void startVideoCapture() override;
  void stopVideoCapture() override;
  int setVideoCaptureConfig(
      const vexortc::VideoCaptureConfig& video_capture_config) override;
  int enableSimulcastMode(bool enabled) override;
  int setMaxVideoEncoderConfig(
      const vexortc::VideoEncoderConfig& max_solution) override;
  int setVideoEncoderConfig(
      const vexortc::VideoEncoderConfig* channel_solutions,
      int solution_num) override;
  int setScreenVideoEncoderConfig(
      const vexortc::ScreenVideoEncoderConfig& screen_solution) override;
  int setVideoEncoderConfig(vexortc::StreamIndex index,
                            const vexortc::VideoEncoderConfig* solutions,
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
  void forwardToScreenStream(const void* data,
                             int samples_per_channel,
                             int reserved,
                             int channels,
                             int sample_rate) override;
  int switchCamera(vexortc::CameraID camera_id) override;
  bool pushScreenCaptureFrame(vexortc::IVideoFrame* frame) override;
  void updateScreenCaptureRegion(
      const vexortc::Rectangle& region_rect) override;
  int startScreenVideoCapture(
      const vexortc::ScreenCaptureSourceInfo& source_info,
      const vexortc::ScreenCaptureParameters& capture_params) override;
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
  void setVideoSourceType(vexortc::StreamIndex index,
                          vexortc::VideoSourceType type) override;
  bool pushExternalVideoFrame(vexortc::IVideoFrame* frame) override;
  void reservedOperation() override;
  int setAudioPlaybackDevice(vexortc::AudioPlaybackDevice device) override;
  int setAudioRoute(vexortc::AudioRoute route) override;
  int setDefaultAudioRoute(vexortc::AudioRoute route) override;
  vexortc::AudioRoute getAudioRoute() override;
  vexortc::IRTCRoom* createRTCRoom(const char* room_id) override;
  int setPublishFallbackOption(vexortc::PublishFallbackOption option) override;
  int setSubscribeFallbackOption(
      vexortc::SubscribeFallbackOption option) override;
  int setRemoteUserPriority(const char* room_id,
                            const char* user_id,
                            vexortc::RemoteUserPriority priority) override;
  int setBusinessId(const char* business_id) override;
  int setVideoRotationMode(vexortc::VideoRotationMode rotation_mode) override;
  void setLocalVideoMirrorType(vexortc::MirrorType mirror_type) override;
  vexortc::IVideoEffect* getVideoEffectInterface() override;
  int enableEffectBeauty(bool enable) override;
  int setBeautyIntensity(vexortc::EffectBeautyMode beauty_mode,
                         float intensity) override;
  void setVideoOrientation(vexortc::VideoOrientation orientation) override;
  vexortc::ICameraControl* getCameraControl() override;
  void setEncryptInfo(vexortc::EncryptType aes_type,
                      const char* key,
                      int key_size) override;
  void setCustomizeEncryptHandler(vexortc::IEncryptHandler* handler) override;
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
  int sendSEIMessage(vexortc::StreamIndex stream_index,
                     const uint8_t* message,
                     int length,
                     int repeat_count) override;
  vexortc::IVideoDeviceManager* getVideoDeviceManager() override;
  vexortc::IAudioDeviceManager* getAudioDeviceManager() override;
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
  void setExtensionConfig(const char* group_id) override;
  void sendScreenCaptureExtensionMessage(const char* message,
                                         size_t size) override;
  void startScreenCapture(vexortc::ScreenMediaType type,
                          const char* bundle_id) override;
  void startScreenCapture(vexortc::ScreenMediaType type,
                          void* context) override;
  int startLiveTranscoding(const char* task_id,
                           vexortc::ITranscoderParam* param,
                           vexortc::ITranscoderObserver* observer) override;
  int stopLiveTranscoding(const char* task_id) override;
  int updateLiveTranscoding(const char* task_id,
                            vexortc::ITranscoderParam* param) override;
  void startPushSingleStreamToCDN(
      const char* task_id,
      const vexortc::PushSingleStreamParam& param,
      vexortc::IPushSingleStreamToCDNObserver* observer) override;
  void stopPushStreamToCDN(const char* task_id) override;
  int startPushPublicStream(const char* public_stream_id,
                            vexortc::IPublicStreamParam* param) override;
  int stopPushPublicStream(const char* public_stream_id) override;
  int updatePublicStreamParam(const char* public_stream_id,
                              vexortc::IPublicStreamParam* param) override;
  void updateScreenCapture(vexortc::ScreenMediaType type) override;
  void enableAudioPropertiesReport(
      const vexortc::AudioPropertiesConfig& config) override;
  void setRemoteAudioPlaybackVolume(const char* room_id,
                                    const char* user_id,
                                    int volume) override;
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
  void startCloudProxy(
      const vexortc::CloudProxyConfiguration& cloud_proxies_info) override;
  void stopCloudProxy() override;
  int startEchoTest(const vexortc::EchoTestConfig& config,
                    unsigned int delay_time) override;
  int stopEchoTest() override;

  // EngineLifecycle. Startup posts the facade's start-up task (network
  // status monitor, device status observer, fail reports) to the worker
  // queue; Shutdown releases the internal event handler, tells the rooms the
  // engine ends and deletes the network status monitor, on the worker queue
  // while the caller waits.
  void Startup() override;
  void Shutdown() override;

  // Installs (or replaces the handler of) the internal event handler, on the
  // worker queue while the caller waits.
  void SetEngineInternalEventHandler(
      vexortc::IEngineInternalEventHandler* handler);
  void ReleaseEngineInternalEventHandler();

  // True while an echo test runs; then also warns the application (-2017).
  bool checkInEchoTesting();

  // Kits and components, for the C exports and for tests.
  AudioKitImplBase* audio_kit() const { return audio_kit_.get(); }
  VideoKitImplBase* video_kit() const { return video_kit_.get(); }
  EngineKitImplBase* engine_kit() const { return engine_kit_.get(); }
  RtmKitImplBase* rtm_kit() const { return rtm_kit_.get(); }
  const std::shared_ptr<EchoTestProcessor>& echo_test_processor() const {
    return echo_test_;
  }
  const std::shared_ptr<EngineContextRef>& context() const { return engine_; }
  bool has_internal_event_handler() const {
    return internal_event_handler_ != nullptr;
  }

 private:
  void NotifyEngineShutdown();

  std::shared_ptr<EngineContextRef> engine_;
  std::string app_id_;
  std::unique_ptr<EngineInternalEventHandler> internal_event_handler_;
  std::unique_ptr<NetworkStatusMonitor> network_status_monitor_;
  std::unique_ptr<DeviceStatusMonitor> device_status_observer_;
  std::unique_ptr<EngineKitImplBase> engine_kit_;
  std::unique_ptr<AudioKitImplBase> audio_kit_;
  std::unique_ptr<VideoKitImplBase> video_kit_;
  std::unique_ptr<RtmKitImplBase> rtm_kit_;
  std::shared_ptr<EchoTestProcessor> echo_test_;
};

// True when `engine` is the process's current DAREvuro engine. Reads the
// current engine without the creation gate: callers must not race with
// destroyDAREvuro on the same engine.
bool IsDAREvuro(const void* engine);
// The current DAREvuro facade, or null.
DAREvuroImpl* CurrentDAREvuro();
// True when `room_id` has 1 to 128 characters, each a letter, a digit or
// one of "@", ".", "_", "-".
bool IsValidDAREvuroRoomId(const char* room_id);

}  // namespace vexo

#endif  // ENGINE_FACADE_VEXO_RTC_DAREVURO_ENGINE_H_
