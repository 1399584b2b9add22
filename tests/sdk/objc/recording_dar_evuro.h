// A recording double of the engine object (IDAREvuro) for the video
// object's tests. Every operation records one line: its name, then its
// text and number arguments separated by spaces (a null text as
// "(null)"); records and structures are not written, tests that look at
// them override the operation; enumerations are written as numbers. Results
// come from SetAnswer (0 by default); pointer results are null. Safe to call
// from any thread.
#ifndef TESTS_SDK_OBJC_RECORDING_DAR_EVURO_H_
#define TESTS_SDK_OBJC_RECORDING_DAR_EVURO_H_

#include <cstdint>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "vexortc/vexo_rtc_darevuro.h"

// Parameters the double does not record stay unnamed in use.
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wunused-parameter"

namespace vexo {
namespace objc_test {

using namespace vexortc;  // NOLINT: the double repeats the whole interface.

class RecordingDarEvuro : public IDAREvuro {
 public:
  // The result `name` answers from now on.
  void SetAnswer(const std::string& name, int64_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    answers_[name] = value;
  }
  std::vector<std::string> Calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  void ClearCalls() {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.clear();
  }
  // The calls whose name is `name` (their whole lines).
  std::vector<std::string> CallsOf(const std::string& name) {
    std::vector<std::string> found;
    for (const std::string& call : Calls()) {
      if (call == name || call.rfind(name + " ", 0) == 0)
        found.push_back(call);
    }
    return found;
  }

 protected:
  void Note(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    calls_.push_back(line);
  }
  int64_t Answer(const std::string& name) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto found = answers_.find(name);
    return found == answers_.end() ? 0 : found->second;
  }
  static std::string Text(const char* text) {
    return text ? std::string(text) : std::string("(null)");
  }
  template <typename T>
  static std::string Num(T value) {
    std::ostringstream out;
    out << +value;
    return out.str();
  }

 public:
  void setCaptureVolume(StreamIndex index, int volume) override {
    Note(std::string("setCaptureVolume") + " " + Num(static_cast<int>(index)) +
         " " + Num(volume));
  }
  void setPlaybackVolume(int volume) override {
    Note(std::string("setPlaybackVolume") + " " + Num(volume));
  }
  void setEarMonitorMode(EarMonitorMode mode) override {
    Note(std::string("setEarMonitorMode") + " " + Num(static_cast<int>(mode)));
  }
  void setEarMonitorVolume(int volume) override {
    Note(std::string("setEarMonitorVolume") + " " + Num(volume));
  }
  void startAudioCapture() override { Note("startAudioCapture"); }
  void stopAudioCapture() override { Note("stopAudioCapture"); }
  void setAudioScenario(AudioScenarioType scenario) override {
    Note(std::string("setAudioScenario") + " " +
         Num(static_cast<int>(scenario)));
  }
  void setVoiceChangerType(VoiceChangerType voice_changer) override {
    Note(std::string("setVoiceChangerType") + " " +
         Num(static_cast<int>(voice_changer)));
  }
  void setVoiceReverbType(VoiceReverbType voice_reverb) override {
    Note(std::string("setVoiceReverbType") + " " +
         Num(static_cast<int>(voice_reverb)));
  }
  void setAudioProfile(AudioProfileType audio_profile) override {
    Note(std::string("setAudioProfile") + " " +
         Num(static_cast<int>(audio_profile)));
  }
  int setAudioSourceType(AudioSourceType type) override {
    Note(std::string("setAudioSourceType") + " " + Num(static_cast<int>(type)));
    return static_cast<int>(Answer("setAudioSourceType"));
  }
  int setAudioRenderType(AudioRenderType type) override {
    Note(std::string("setAudioRenderType") + " " + Num(static_cast<int>(type)));
    return static_cast<int>(Answer("setAudioRenderType"));
  }
  int pushExternalAudioFrame(IAudioFrame* audio_frame) override {
    Note("pushExternalAudioFrame");
    return static_cast<int>(Answer("pushExternalAudioFrame"));
  }
  int pullExternalAudioFrame(IAudioFrame* audio_frame) override {
    Note("pullExternalAudioFrame");
    return static_cast<int>(Answer("pullExternalAudioFrame"));
  }
  void startVideoCapture() override { Note("startVideoCapture"); }
  void stopVideoCapture() override { Note("stopVideoCapture"); }
  int setVideoCaptureConfig(
      const VideoCaptureConfig& video_capture_config) override {
    Note("setVideoCaptureConfig");
    return static_cast<int>(Answer("setVideoCaptureConfig"));
  }
  int enableSimulcastMode(bool enabled) override {
    Note(std::string("enableSimulcastMode") + " " + Num(enabled));
    return static_cast<int>(Answer("enableSimulcastMode"));
  }
  int setMaxVideoEncoderConfig(
      const VideoEncoderConfig& max_solution) override {
    Note("setMaxVideoEncoderConfig");
    return static_cast<int>(Answer("setMaxVideoEncoderConfig"));
  }
  int setVideoEncoderConfig(const VideoEncoderConfig* channel_solutions,
                            int solution_num) override {
    Note(std::string("setVideoEncoderConfig") + " " + Num(solution_num));
    return static_cast<int>(Answer("setVideoEncoderConfig"));
  }
  int setScreenVideoEncoderConfig(
      const ScreenVideoEncoderConfig& screen_solution) override {
    Note("setScreenVideoEncoderConfig");
    return static_cast<int>(Answer("setScreenVideoEncoderConfig"));
  }
  int setVideoEncoderConfig(StreamIndex index,
                            const VideoEncoderConfig* solutions,
                            int solution_num) override {
    Note(std::string("setVideoEncoderConfig") + " " +
         Num(static_cast<int>(index)) + " " + Num(solution_num));
    return static_cast<int>(Answer("setVideoEncoderConfig"));
  }
  int setLocalVideoCanvas(StreamIndex index,
                          const VideoCanvas& canvas) override {
    Note(std::string("setLocalVideoCanvas") + " " +
         Num(static_cast<int>(index)));
    return static_cast<int>(Answer("setLocalVideoCanvas"));
  }
  void updateLocalVideoCanvas(StreamIndex index,
                              RenderMode render_mode,
                              uint32_t background_color) override {
    Note(std::string("updateLocalVideoCanvas") + " " +
         Num(static_cast<int>(index)) + " " +
         Num(static_cast<int>(render_mode)) + " " + Num(background_color));
  }
  void setRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                  const VideoCanvas& canvas) override {
    Note("setRemoteStreamVideoCanvas");
  }
  void updateRemoteStreamVideoCanvas(RemoteStreamKey stream_key,
                                     RenderMode render_mode,
                                     uint32_t background_color) override {
    Note(std::string("updateRemoteStreamVideoCanvas") + " " +
         Num(static_cast<int>(render_mode)) + " " + Num(background_color));
  }
  void setLocalVideoSink(StreamIndex index,
                         IVideoSink* video_sink,
                         IVideoSink::PixelFormat required_format) override {
    Note(std::string("setLocalVideoSink") + " " + Num(static_cast<int>(index)) +
         " " + Num(static_cast<int>(required_format)));
  }
  void setRemoteVideoSink(RemoteStreamKey stream_key,
                          IVideoSink* video_sink,
                          IVideoSink::PixelFormat required_format) override {
    Note(std::string("setRemoteVideoSink") + " " +
         Num(static_cast<int>(required_format)));
  }
  void forwardToScreenStream(const void* data,
                             int samples_per_channel,
                             int reserved,
                             int channels,
                             int sample_rate) override {
    Note(std::string("forwardToScreenStream") + " " + Num(samples_per_channel) +
         " " + Num(reserved) + " " + Num(channels) + " " + Num(sample_rate));
  }
  int switchCamera(CameraID camera_id) override {
    Note(std::string("switchCamera") + " " + Num(static_cast<int>(camera_id)));
    return static_cast<int>(Answer("switchCamera"));
  }
  bool pushScreenCaptureFrame(IVideoFrame* frame) override {
    Note("pushScreenCaptureFrame");
    // The engine owns a pushed frame and releases it.
    if (frame)
      frame->release();
    return Answer("pushScreenCaptureFrame") != 0;
  }
  void updateScreenCaptureRegion(const Rectangle& region_rect) override {
    Note("updateScreenCaptureRegion");
  }
  int startScreenVideoCapture(
      const ScreenCaptureSourceInfo& source_info,
      const ScreenCaptureParameters& capture_params) override {
    Note("startScreenVideoCapture");
    return static_cast<int>(Answer("startScreenVideoCapture"));
  }
  void stopScreenVideoCapture() override { Note("stopScreenVideoCapture"); }
  void updateScreenCaptureHighlightConfig(
      const HighlightConfig& highlight_config) override {
    Note("updateScreenCaptureHighlightConfig");
  }
  void updateScreenCaptureMouseCursor(
      MouseCursorCaptureState capture_mouse_cursor) override {
    Note(std::string("updateScreenCaptureMouseCursor") + " " +
         Num(static_cast<int>(capture_mouse_cursor)));
  }
  void updateScreenCaptureFilterConfig(
      const ScreenFilterConfig& filter_config) override {
    Note("updateScreenCaptureFilterConfig");
  }
  IScreenCaptureSourceList* getScreenCaptureSourceList() override {
    Note("getScreenCaptureSourceList");
    return nullptr;
  }
  IVideoFrame* getThumbnail(ScreenCaptureSourceType type,
                            void* source_id,
                            int max_width,
                            int max_height) override {
    Note(std::string("getThumbnail") + " " + Num(static_cast<int>(type)) + " " +
         Num(max_width) + " " + Num(max_height));
    return nullptr;
  }
  IVideoFrame* getWindowAppIcon(void* source_id,
                                int max_width,
                                int max_height) override {
    Note(std::string("getWindowAppIcon") + " " + Num(max_width) + " " +
         Num(max_height));
    return nullptr;
  }
  void setVideoSourceType(StreamIndex index, VideoSourceType type) override {
    Note(std::string("setVideoSourceType") + " " +
         Num(static_cast<int>(index)) + " " + Num(static_cast<int>(type)));
  }
  bool pushExternalVideoFrame(IVideoFrame* frame) override {
    Note("pushExternalVideoFrame");
    // The engine owns a pushed frame.
    if (frame)
      frame->release();
    return Answer("pushExternalVideoFrame") != 0;
  }
  void reservedOperation() override { Note("reservedOperation"); }
  int setAudioPlaybackDevice(AudioPlaybackDevice device) override {
    Note(std::string("setAudioPlaybackDevice") + " " +
         Num(static_cast<int>(device)));
    return static_cast<int>(Answer("setAudioPlaybackDevice"));
  }
  int setAudioRoute(AudioRoute route) override {
    Note(std::string("setAudioRoute") + " " + Num(static_cast<int>(route)));
    return static_cast<int>(Answer("setAudioRoute"));
  }
  int setDefaultAudioRoute(AudioRoute route) override {
    Note(std::string("setDefaultAudioRoute") + " " +
         Num(static_cast<int>(route)));
    return static_cast<int>(Answer("setDefaultAudioRoute"));
  }
  AudioRoute getAudioRoute() override {
    Note("getAudioRoute");
    return static_cast<AudioRoute>(Answer("getAudioRoute"));
  }
  IRTCRoom* createRTCRoom(const char* room_id) override {
    Note(std::string("createRTCRoom") + " " + Text(room_id));
    return nullptr;
  }
  int setPublishFallbackOption(PublishFallbackOption option) override {
    Note(std::string("setPublishFallbackOption") + " " +
         Num(static_cast<int>(option)));
    return static_cast<int>(Answer("setPublishFallbackOption"));
  }
  int setSubscribeFallbackOption(SubscribeFallbackOption option) override {
    Note(std::string("setSubscribeFallbackOption") + " " +
         Num(static_cast<int>(option)));
    return static_cast<int>(Answer("setSubscribeFallbackOption"));
  }
  int setRemoteUserPriority(const char* room_id,
                            const char* user_id,
                            RemoteUserPriority priority) override {
    Note(std::string("setRemoteUserPriority") + " " + Text(room_id) + " " +
         Text(user_id) + " " + Num(static_cast<int>(priority)));
    return static_cast<int>(Answer("setRemoteUserPriority"));
  }
  int setBusinessId(const char* business_id) override {
    Note(std::string("setBusinessId") + " " + Text(business_id));
    return static_cast<int>(Answer("setBusinessId"));
  }
  int setVideoRotationMode(VideoRotationMode rotation_mode) override {
    Note(std::string("setVideoRotationMode") + " " +
         Num(static_cast<int>(rotation_mode)));
    return static_cast<int>(Answer("setVideoRotationMode"));
  }
  void setLocalVideoMirrorType(MirrorType mirror_type) override {
    Note(std::string("setLocalVideoMirrorType") + " " +
         Num(static_cast<int>(mirror_type)));
  }
  IVideoEffect* getVideoEffectInterface() override {
    Note("getVideoEffectInterface");
    return nullptr;
  }
  int enableEffectBeauty(bool enable) override {
    Note(std::string("enableEffectBeauty") + " " + Num(enable));
    return static_cast<int>(Answer("enableEffectBeauty"));
  }
  int setBeautyIntensity(EffectBeautyMode beauty_mode,
                         float intensity) override {
    Note(std::string("setBeautyIntensity") + " " +
         Num(static_cast<int>(beauty_mode)) + " " + Num(intensity));
    return static_cast<int>(Answer("setBeautyIntensity"));
  }
  void setVideoOrientation(VideoOrientation orientation) override {
    Note(std::string("setVideoOrientation") + " " +
         Num(static_cast<int>(orientation)));
  }
  ICameraControl* getCameraControl() override {
    Note("getCameraControl");
    return nullptr;
  }
  void setEncryptInfo(EncryptType aes_type,
                      const char* key,
                      int key_size) override {
    Note(std::string("setEncryptInfo") + " " + Num(static_cast<int>(aes_type)) +
         " " + Text(key) + " " + Num(key_size));
  }
  void setCustomizeEncryptHandler(IEncryptHandler* handler) override {
    Note("setCustomizeEncryptHandler");
  }
  void enableAudioFrameCallback(AudioFrameCallbackMethod method,
                                AudioFormat format) override {
    Note(std::string("enableAudioFrameCallback") + " " +
         Num(static_cast<int>(method)));
  }
  void disableAudioFrameCallback(AudioFrameCallbackMethod method) override {
    Note(std::string("disableAudioFrameCallback") + " " +
         Num(static_cast<int>(method)));
  }
  bool registerAudioFrameObserver(IAudioFrameObserver* observer) override {
    Note("registerAudioFrameObserver");
    return Answer("registerAudioFrameObserver") != 0;
  }
  int registerLocalAudioProcessor(IAudioProcessor* processor,
                                  AudioFormat audio_format) override {
    Note("registerLocalAudioProcessor");
    return static_cast<int>(Answer("registerLocalAudioProcessor"));
  }
  void registerAudioProcessor(IAudioFrameProcessor* processor) override {
    Note("registerAudioProcessor");
  }
  int enableAudioProcessor(AudioProcessorMethod method,
                           AudioFormat format) override {
    Note(std::string("enableAudioProcessor") + " " +
         Num(static_cast<int>(method)));
    return static_cast<int>(Answer("enableAudioProcessor"));
  }
  int disableAudioProcessor(AudioProcessorMethod method) override {
    Note(std::string("disableAudioProcessor") + " " +
         Num(static_cast<int>(method)));
    return static_cast<int>(Answer("disableAudioProcessor"));
  }
  void registerVideoFrameObserver(IVideoFrameObserver* observer) override {
    Note("registerVideoFrameObserver");
  }
  bool registerLocalVideoProcessor(IVideoProcessor* processor,
                                   VideoPreprocessorConfig config) override {
    Note("registerLocalVideoProcessor");
    return Answer("registerLocalVideoProcessor") != 0;
  }
  int sendSEIMessage(StreamIndex stream_index,
                     const uint8_t* message,
                     int length,
                     int repeat_count) override {
    Note(std::string("sendSEIMessage") + " " +
         Num(static_cast<int>(stream_index)) + " " + Num(length) + " " +
         Num(repeat_count));
    return static_cast<int>(Answer("sendSEIMessage"));
  }
  IVideoDeviceManager* getVideoDeviceManager() override {
    Note("getVideoDeviceManager");
    return nullptr;
  }
  IAudioDeviceManager* getAudioDeviceManager() override {
    Note("getAudioDeviceManager");
    return nullptr;
  }
  void registerRemoteAudioFrameObserver(
      IRemoteAudioFrameObserver* observer) override {
    Note("registerRemoteAudioFrameObserver");
  }
  int startFileRecording(StreamIndex type,
                         RecordingConfig config,
                         RecordingType recording_type) override {
    Note(std::string("startFileRecording") + " " + Num(static_cast<int>(type)) +
         " " + Num(static_cast<int>(recording_type)));
    return static_cast<int>(Answer("startFileRecording"));
  }
  void stopFileRecording(StreamIndex type) override {
    Note(std::string("stopFileRecording") + " " + Num(static_cast<int>(type)));
  }
  int enableExternalSoundCard(bool enable) override {
    Note(std::string("enableExternalSoundCard") + " " + Num(enable));
    return static_cast<int>(Answer("enableExternalSoundCard"));
  }
  void setRuntimeParameters(const char* json_string) override {
    Note(std::string("setRuntimeParameters") + " " + Text(json_string));
  }
  int startASR(const RTCASRConfig& asr_config,
               IRTCASREngineEventHandler* handler) override {
    Note("startASR");
    return static_cast<int>(Answer("startASR"));
  }
  int stopASR() override {
    Note("stopASR");
    return static_cast<int>(Answer("stopASR"));
  }
  int feedback(ProblemFeedbackOption* type,
               int count,
               const char* problem_desc) override {
    Note(std::string("feedback") + " " + Num(count) + " " + Text(problem_desc));
    return static_cast<int>(Answer("feedback"));
  }
  IAudioMixingManager* getAudioMixingManager() override {
    Note("getAudioMixingManager");
    return nullptr;
  }
  int64_t login(const char* token, const char* uid) override {
    Note(std::string("login") + " " + Text(token) + " " + Text(uid));
    return static_cast<int64_t>(Answer("login"));
  }
  void logout() override { Note("logout"); }
  void updateLoginToken(const char* token) override {
    Note(std::string("updateLoginToken") + " " + Text(token));
  }
  void setServerParams(const char* signature, const char* url) override {
    Note(std::string("setServerParams") + " " + Text(signature) + " " +
         Text(url));
  }
  void getPeerOnlineStatus(const char* peer_user_id) override {
    Note(std::string("getPeerOnlineStatus") + " " + Text(peer_user_id));
  }
  int64_t sendUserMessageOutsideRoom(const char* uid,
                                     const char* message,
                                     MessageConfig config) override {
    Note(std::string("sendUserMessageOutsideRoom") + " " + Text(uid) + " " +
         Text(message) + " " + Num(static_cast<int>(config)));
    return static_cast<int64_t>(Answer("sendUserMessageOutsideRoom"));
  }
  int64_t sendUserBinaryMessageOutsideRoom(const char* uid,
                                           int length,
                                           const uint8_t* message,
                                           MessageConfig config) override {
    Note(std::string("sendUserBinaryMessageOutsideRoom") + " " + Text(uid) +
         " " + Num(length) + " " + Num(static_cast<int>(config)));
    return static_cast<int64_t>(Answer("sendUserBinaryMessageOutsideRoom"));
  }
  int64_t sendServerMessage(const char* message) override {
    Note(std::string("sendServerMessage") + " " + Text(message));
    return static_cast<int64_t>(Answer("sendServerMessage"));
  }
  int64_t sendServerBinaryMessage(int length, const uint8_t* message) override {
    Note(std::string("sendServerBinaryMessage") + " " + Num(length));
    return static_cast<int64_t>(Answer("sendServerBinaryMessage"));
  }
  NetworkDetectionStartReturn startNetworkDetection(
      bool is_test_uplink,
      int expected_uplink_bitrate,
      bool is_test_downlink,
      int expected_downlink_bitrate) override {
    Note(std::string("startNetworkDetection") + " " + Num(is_test_uplink) +
         " " + Num(expected_uplink_bitrate) + " " + Num(is_test_downlink) +
         " " + Num(expected_downlink_bitrate));
    return static_cast<NetworkDetectionStartReturn>(
        Answer("startNetworkDetection"));
  }
  void stopNetworkDetection() override { Note("stopNetworkDetection"); }
  void setScreenAudioSourceType(AudioSourceType source_type) override {
    Note(std::string("setScreenAudioSourceType") + " " +
         Num(static_cast<int>(source_type)));
  }
  void setScreenAudioStreamIndex(StreamIndex index) override {
    Note(std::string("setScreenAudioStreamIndex") + " " +
         Num(static_cast<int>(index)));
  }
  void startScreenAudioCapture() override { Note("startScreenAudioCapture"); }
  void startScreenAudioCapture(const char device_id[512]) override {
    Note(std::string("startScreenAudioCapture") + " " + Text(device_id));
  }
  void stopScreenAudioCapture() override { Note("stopScreenAudioCapture"); }
  int pushScreenAudioFrame(IAudioFrame* frame) override {
    Note("pushScreenAudioFrame");
    return static_cast<int>(Answer("pushScreenAudioFrame"));
  }
  void setExtensionConfig(const char* group_id) override {
    Note(std::string("setExtensionConfig") + " " + Text(group_id));
  }
  void sendScreenCaptureExtensionMessage(const char* message,
                                         size_t size) override {
    Note(std::string("sendScreenCaptureExtensionMessage") + " " +
         Text(message) + " " + Num(size));
  }
  void startScreenCapture(ScreenMediaType type,
                          const char* bundle_id) override {
    Note(std::string("startScreenCapture") + " " + Num(static_cast<int>(type)) +
         " " + Text(bundle_id));
  }
  void startScreenCapture(ScreenMediaType type, void* context) override {
    Note(std::string("startScreenCapture") + " " + Num(static_cast<int>(type)));
  }
  int startLiveTranscoding(const char* task_id,
                           ITranscoderParam* param,
                           ITranscoderObserver* observer) override {
    Note(std::string("startLiveTranscoding") + " " + Text(task_id));
    return static_cast<int>(Answer("startLiveTranscoding"));
  }
  int stopLiveTranscoding(const char* task_id) override {
    Note(std::string("stopLiveTranscoding") + " " + Text(task_id));
    return static_cast<int>(Answer("stopLiveTranscoding"));
  }
  int updateLiveTranscoding(const char* task_id,
                            ITranscoderParam* param) override {
    Note(std::string("updateLiveTranscoding") + " " + Text(task_id));
    return static_cast<int>(Answer("updateLiveTranscoding"));
  }
  void startPushSingleStreamToCDN(
      const char* task_id,
      const PushSingleStreamParam& param,
      IPushSingleStreamToCDNObserver* observer) override {
    Note(std::string("startPushSingleStreamToCDN") + " " + Text(task_id));
  }
  void stopPushStreamToCDN(const char* task_id) override {
    Note(std::string("stopPushStreamToCDN") + " " + Text(task_id));
  }
  int startPushPublicStream(const char* public_stream_id,
                            IPublicStreamParam* param) override {
    Note(std::string("startPushPublicStream") + " " + Text(public_stream_id));
    return static_cast<int>(Answer("startPushPublicStream"));
  }
  int stopPushPublicStream(const char* public_stream_id) override {
    Note(std::string("stopPushPublicStream") + " " + Text(public_stream_id));
    return static_cast<int>(Answer("stopPushPublicStream"));
  }
  int updatePublicStreamParam(const char* public_stream_id,
                              IPublicStreamParam* param) override {
    Note(std::string("updatePublicStreamParam") + " " + Text(public_stream_id));
    return static_cast<int>(Answer("updatePublicStreamParam"));
  }
  void updateScreenCapture(ScreenMediaType type) override {
    Note(std::string("updateScreenCapture") + " " +
         Num(static_cast<int>(type)));
  }
  void enableAudioPropertiesReport(
      const AudioPropertiesConfig& config) override {
    Note("enableAudioPropertiesReport");
  }
  void setRemoteAudioPlaybackVolume(const char* room_id,
                                    const char* user_id,
                                    int volume) override {
    Note(std::string("setRemoteAudioPlaybackVolume") + " " + Text(room_id) +
         " " + Text(user_id) + " " + Num(volume));
  }
  void enableVocalInstrumentBalance(bool enable) override {
    Note(std::string("enableVocalInstrumentBalance") + " " + Num(enable));
  }
  void enablePlaybackDucking(bool enable) override {
    Note(std::string("enablePlaybackDucking") + " " + Num(enable));
  }
  bool registerLocalEncodedVideoFrameObserver(
      ILocalEncodedVideoFrameObserver* observer) override {
    Note("registerLocalEncodedVideoFrameObserver");
    return Answer("registerLocalEncodedVideoFrameObserver") != 0;
  }
  bool registerRemoteEncodedVideoFrameObserver(
      IRemoteEncodedVideoFrameObserver* observer) override {
    Note("registerRemoteEncodedVideoFrameObserver");
    return Answer("registerRemoteEncodedVideoFrameObserver") != 0;
  }
  bool setExternalVideoEncoderEventHandler(
      IExternalVideoEncoderEventHandler* handler) override {
    Note("setExternalVideoEncoderEventHandler");
    return Answer("setExternalVideoEncoderEventHandler") != 0;
  }
  bool pushExternalEncodedVideoFrame(
      StreamIndex index,
      int video_index,
      IEncodedVideoFrame* video_stream) override {
    Note(std::string("pushExternalEncodedVideoFrame") + " " +
         Num(static_cast<int>(index)) + " " + Num(video_index));
    return Answer("pushExternalEncodedVideoFrame") != 0;
  }
  void setVideoDecoderConfig(RemoteStreamKey key,
                             VideoDecoderConfig config) override {
    Note(std::string("setVideoDecoderConfig") + " " +
         Num(static_cast<int>(config)));
  }
  int requestRemoteVideoKeyFrame(const RemoteStreamKey& stream_info) override {
    Note("requestRemoteVideoKeyFrame");
    return static_cast<int>(Answer("requestRemoteVideoKeyFrame"));
  }
  int sendStreamSyncInfo(const uint8_t* data,
                         int32_t length,
                         const StreamSycnInfoConfig& info) override {
    Note(std::string("sendStreamSyncInfo") + " " + Num(length));
    return static_cast<int>(Answer("sendStreamSyncInfo"));
  }
  void setLocalVoicePitch(int pitch) override {
    Note(std::string("setLocalVoicePitch") + " " + Num(pitch));
  }
  void muteAudioPlayback(MuteState mute_state) override {
    Note(std::string("muteAudioPlayback") + " " +
         Num(static_cast<int>(mute_state)));
  }
  int startPlayPublicStream(const char* public_stream_id) override {
    Note(std::string("startPlayPublicStream") + " " + Text(public_stream_id));
    return static_cast<int>(Answer("startPlayPublicStream"));
  }
  int stopPlayPublicStream(const char* public_stream_id) override {
    Note(std::string("stopPlayPublicStream") + " " + Text(public_stream_id));
    return static_cast<int>(Answer("stopPlayPublicStream"));
  }
  int setPublicStreamVideoCanvas(const char* public_stream_id,
                                 const VideoCanvas& canvas) override {
    Note(std::string("setPublicStreamVideoCanvas") + " " +
         Text(public_stream_id));
    return static_cast<int>(Answer("setPublicStreamVideoCanvas"));
  }
  void setPublicStreamVideoSink(const char* public_stream_id,
                                IVideoSink* video_sink,
                                IVideoSink::PixelFormat format) override {
    Note(std::string("setPublicStreamVideoSink") + " " +
         Text(public_stream_id) + " " + Num(static_cast<int>(format)));
  }
  int setVideoWatermark(StreamIndex stream_index,
                        const char* image_path,
                        RTCWatermarkConfig config) override {
    Note(std::string("setVideoWatermark") + " " +
         Num(static_cast<int>(stream_index)) + " " + Text(image_path));
    return static_cast<int>(Answer("setVideoWatermark"));
  }
  int clearVideoWatermark(StreamIndex stream_index) override {
    Note(std::string("clearVideoWatermark") + " " +
         Num(static_cast<int>(stream_index)));
    return static_cast<int>(Answer("clearVideoWatermark"));
  }
  void startCloudProxy(
      const CloudProxyConfiguration& cloud_proxies_info) override {
    Note("startCloudProxy");
  }
  void stopCloudProxy() override { Note("stopCloudProxy"); }
  int startEchoTest(const EchoTestConfig& config,
                    unsigned int delay_time) override {
    Note("startEchoTest");
    return static_cast<int>(Answer("startEchoTest"));
  }
  int stopEchoTest() override {
    Note("stopEchoTest");
    return static_cast<int>(Answer("stopEchoTest"));
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> calls_;
  std::map<std::string, int64_t> answers_;
};

}  // namespace objc_test
}  // namespace vexo

#pragma clang diagnostic pop

#endif  // TESTS_SDK_OBJC_RECORDING_DAR_EVURO_H_
